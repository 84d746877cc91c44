// What pc98run's hooks into the CPU emulator share: the state of one run
// (Emulation), the facts of the emulator they rest on, and the few helpers
// more than one of them calls. run_com.cpp sets the engine up and runs it;
// instruction_hook.cpp counts and checks instruction by instruction,
// block_hook.cpp a block at a time.
#pragma once

#include <stdint.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc98run/block_plan.h"
#include "pc98run/code_guard.h"
#include "pc98run/run_com.h"
#include "sim/cpu_profile.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "sim/ports.h"

namespace pc98run::emulation {

// Unicorn 2.0.1 in 16-bit mode, as checked on this build:
// - uc_emu_start takes a linear address; CS must be set first.
// - UC_HOOK_INTR pushes nothing, and IP already points past an INT n; CPU
//   exceptions arrive there too, with IP at the faulting instruction.
// - After uc_emu_stop in a code hook, or a memory fault, EIP is not a
//   reliable IP, so the code hook keeps the address of the instruction in
//   progress for the messages.
// - The code hook runs once per iteration of a REP string instruction, and
//   once more for the pass that finds CX zero: that is how it is counted.
// - UC_HOOK_BLOCK runs before the block's first instruction, with the
//   block's size; uc_emu_stop there runs none of the block. A code hook
//   covers an instruction only if it was in place when the instruction was
//   translated, and the emulator walks every code hook for each instruction
//   any of them covers. Hooks see registers written in them.
// - A fault (and a trap, INT n among them) reaches UC_HOOK_INTR with IP at
//   the instruction that faulted (past the one that trapped).
// - A store into the bytes of the block that is running (whether they come
//   later in it or have run) makes it abandon the storing instruction and
//   run it again, from the registers before it, in a block of its own: the
//   code hook sees that instruction twice in a row (see run_anew), and the
//   block hook a block of that one instruction (see runs_anew_alone).
// - Memory mapped without UC_PROT_EXEC still runs; each byte the translator
//   fetches then goes through UC_HOOK_MEM_FETCH_PROT, and refusing one stops
//   the translation with UC_ERR_FETCH_PROT, EIP at the start of the block,
//   none of which has run. Translated code runs without fetching.
// - Guest memory is mapped from the Machine's own bytes, so the emulator does
//   not see what the host writes there: code it translated before stays as it
//   was until uc_ctl_remove_cache drops it.

constexpr uint64_t memory_bytes = sim::Memory::size_bytes;
// With the A20 line off, FFFF:0010 and up wrap to the bottom of memory: the
// same host bytes, mapped once more above 1 MiB.
constexpr uint64_t a20_wrap_bytes = 0x10000;
// A .COM starts with SP at FFFEh and a 0 word there, so that a near RET
// ends it through the INT 20h at PSP:0000.
constexpr uint16_t com_stack_offset = 0xFFFE;
constexpr uint32_t initial_eflags = 0x0202;  // interrupts enabled, DF clear
constexpr uint32_t eflags_carry = 1u << 0;
constexpr uint32_t eflags_direction = 1u << 10;
constexpr uint64_t no_end_address = UINT64_MAX;  // uc_emu_start runs until a hook stops it

constexpr uint8_t int_n_opcode = 0xCD;
constexpr uint8_t int3_opcode = 0xCC;
constexpr uint8_t hlt_opcode = 0xF4;
constexpr uint8_t rep_prefix = 0xF3;
constexpr uint8_t outsb_opcode = 0x6E;
constexpr uint32_t rep_outsb_bytes = 2;
constexpr int invalid_opcode_bytes_shown = 4;
constexpr uint8_t stack_fault_vector = 0x0C;
constexpr uint8_t general_protection_vector = 0x0D;
// Guest memory is readable and writable; fetches are the guard's.
constexpr uint32_t guest_memory_protection = UC_PROT_READ | UC_PROT_WRITE;

// Code that keeps rewriting itself is translated anew each time, and the
// CPU emulator keeps every translation until its cache is full, which it
// does not survive (it crashed at about 1 GB). So after this many bytes of
// guest code translated, pc98run drops all translations: the translated
// code (about 100 host bytes a guest byte) stays within some 10 MB.
constexpr uint64_t translated_bytes_between_flushes = 64 * 1024;
// How often the wall time is looked at, besides after every service call:
// a millisecond of plain instructions, a tenth of a second of the slowest.
constexpr uint64_t instructions_between_clock_looks = 65'536;
constexpr uint64_t no_instruction = UINT64_MAX;

// What the hooks share.
struct Emulation {
    Emulation(sim::Machine& m, const RunLimits& limits)
        : machine(m),
          ports(m.ports()),
          memory(m.memory().data()),
          max_instructions(limits.max_instructions),
          max_seconds(limits.max_seconds),
          interrupts(m.clock().has_interrupts()),
          blocks(!interrupts && !limits.count_each_instruction),
          by_instruction(!blocks),
          cpu(m.config().cpu),
          guard(memory, memory_bytes, memory_bytes + a20_wrap_bytes, cpu),
          plans(memory, memory_bytes, memory_bytes + a20_wrap_bytes) {
        if (max_seconds) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
    }
    sim::Machine& machine;
    sim::Ports& ports;
    const uint8_t* memory;
    uint64_t max_instructions;
    uint32_t max_seconds;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool interrupts;  // an interrupt load: look for one due before each instruction
    // Counting whole blocks (the block hook), rather than each instruction
    // (the code hook): not under an interrupt load, nor after the run went
    // on instruction by instruction to stop exactly where a block cannot.
    bool blocks;
    // The code hook counts and checks the instruction in progress: always
    // when not counting blocks, and in a block planned by_instruction.
    bool by_instruction;
    uint64_t instructions = 0;
    uint64_t dos_work = 0;  // instructions charged for DOS's work (Dos::take_work)
    // The code hook looks further only once `instructions` reaches it: at
    // the limit, or at once when the translations are due to be dropped.
    uint64_t look_at = 0;
    uint64_t pc = 0;                   // linear address of the instruction in progress
    uint32_t rep_ecx = 0;              // ECX as the REP string instruction in progress last found it
    bool pc_rep_string = false;        // the instruction in progress is a REP string instruction
    uint64_t translated_bytes = 0;     // since the translations were last dropped
    bool guarded_run = false;          // run_up_to_guarded_faults is running up to a fault
    std::optional<uint64_t> flush_at;  // stopped there to drop the translations
    sim::CpuModel cpu;
    CodeGuard guard;
    BlockPlans plans;
    InstructionRanges ranges;                // what the code hooks cover while counting blocks
    std::vector<uc_hook> instruction_hooks;  // one a range
    const BlockPlan* block = nullptr;        // the block in progress; null after a stop
    uint64_t block_base = 0;                 // `instructions` as it started
    // The counts after its port accesses still to come (counted_after_port);
    // none in a block counted instruction by instruction.
    const uint32_t* next_count = nullptr;
    const uint32_t* counts_end = nullptr;
    bool translated_anew = false;                   // since the last block started
    std::optional<uint64_t> resume_at;              // stopped there for the code hooks to cover more
    std::optional<uint64_t> each_instruction_from;  // stopped there to go on instruction by instruction
    // ESP as the segment-limit checks last saw it: every instruction that
    // may write it has a check, which keeps this up to date or forgets it.
    // Nothing else writes ESP: the services hand back every register but it.
    bool esp_known = false;
    uint32_t esp = 0;
    std::optional<ComRunResult> end;  // set by the hook that ended the run
    uc_mem_type fault_type = UC_MEM_READ_UNMAPPED;
    uint64_t fault_address = 0;
};

inline void set_look_at(Emulation& e) {
    const uint64_t budget_left = e.max_instructions - std::min(e.max_instructions, e.instructions + e.dos_work);
    e.look_at = e.translated_bytes >= translated_bytes_between_flushes ? e.instructions
                : e.deadline ? e.instructions + std::min(budget_left, instructions_between_clock_looks)
                             : e.instructions + budget_left;
}

inline bool past_deadline(const Emulation& e) { return e.deadline && std::chrono::steady_clock::now() >= *e.deadline; }

// A REP OUTSB (a wait run, when DX is the wait port) starts there. The hot
// path of every instruction: look at the bytes straight in memory.
inline bool rep_outsb_at(const Emulation& e, uint64_t address) {
    return e.memory[address % memory_bytes] == rep_prefix && e.memory[(address + 1) % memory_bytes] == outsb_opcode;
}

// No block in progress: after a stop, and before a run restarts.
inline void forget_block(Emulation& e) {
    e.block = nullptr;
    e.next_count = e.counts_end = nullptr;
}

// A port access of the block in progress is done: the count goes on to the
// next one's instruction, or to the block's end.
inline void count_past_port(Emulation& e) {
    if (e.next_count != e.counts_end) e.instructions = e.block_base + *e.next_count++;
}

void check(uc_err err, const char* what);
void end_run(uc_engine* uc, Emulation& e, int exit_code, std::string error);
[[gnu::cold, gnu::noinline]] void end_on_internal_error(uc_engine* uc, Emulation& e, const std::exception& ex);
std::string hex(uint64_t value, int digits);
uint16_t read_segment(uc_engine* uc, int reg);
std::string where(uc_engine* uc, uint64_t linear);
uint8_t guest_byte(Emulation& e, uint64_t linear);
std::string cpu_exception_text(uc_engine* uc, uint32_t vector, uint64_t at);
std::string instruction_limit_text(uc_engine* uc, const Emulation& e, uint64_t address);
std::string wall_limit_text(uc_engine* uc, const Emulation& e, uint64_t address);

// At a REP OUTSB: when DX is the wait port, all its writes at once, with
// the count of its iterations and of the pass that finds CX zero, and CX
// and SI as it leaves them; false when not, or when the instruction limit
// falls within it (each iteration is counted on its own then).
bool wait_run_at_once(uc_engine* uc, Emulation& e);

// The hooks (instruction_hook.cpp, block_hook.cpp).
void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* user);
void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* user);
// The code hooks over what must run instruction by instruction.
void install_instruction_hooks(uc_engine* uc, Emulation& e);
// Where an interrupt struck in a block counted whole.
void locate_in_block(Emulation& e, uint64_t linear_ip, uint32_t vector);

}  // namespace pc98run::emulation
