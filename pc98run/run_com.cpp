#include "pc98run/run_com.h"

#include <stdio.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "pc98run/block_plan.h"
#include "pc98run/code_guard.h"
#include "pc98run/cpu_exceptions.h"
#include "pc98run/real_mode_decode.h"
#include "pc98run/segment_limits.h"
#include "sim/cpu_profile.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/memory.h"
#include "sim/ports.h"
#include "sim/trace.h"

namespace pc98run {

namespace {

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

struct UcClose {
    void operator()(uc_engine* uc) const { uc_close(uc); }
};
using Engine = std::unique_ptr<uc_engine, UcClose>;

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string("CPU emulator: ") + what + ": " + uc_strerror(err));
}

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

void set_look_at(Emulation& e) {
    const uint64_t budget_left = e.max_instructions - std::min(e.max_instructions, e.instructions + e.dos_work);
    e.look_at = e.translated_bytes >= translated_bytes_between_flushes ? e.instructions
                : e.deadline ? e.instructions + std::min(budget_left, instructions_between_clock_looks)
                             : e.instructions + budget_left;
}

bool past_deadline(const Emulation& e) { return e.deadline && std::chrono::steady_clock::now() >= *e.deadline; }

void end_run(uc_engine* uc, Emulation& e, int exit_code, std::string error) {
    if (e.end) return;
    e.end = ComRunResult{exit_code, std::move(error), 0};
    uc_emu_stop(uc);
}

// Out of line: the hooks that catch it run for every port access and block.
[[gnu::cold, gnu::noinline]] void end_on_internal_error(uc_engine* uc, Emulation& e, const std::exception& ex) {
    end_run(uc, e, broken_run_exit_code, std::string("internal error: ") + ex.what());
}

std::string hex(uint64_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

uint16_t read_segment(uc_engine* uc, int reg) {
    uint16_t value = 0;
    check(uc_reg_read(uc, reg, &value), "read a segment register");
    return value;
}

// "CS:IP" of a linear address, or the linear address when CS cannot reach it.
// Hooks call it outside their try blocks: it does not throw.
std::string where(uc_engine* uc, uint64_t linear) {
    uint16_t cs = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    const uint64_t base = static_cast<uint64_t>(cs) << 4;
    if (linear >= base && linear - base <= 0xFFFF) return hex(cs, 4) + ":" + hex(linear - base, 4);
    return "linear address " + hex(linear, 5) + "h";
}

uint8_t guest_byte(Emulation& e, uint64_t linear) {
    return e.machine.memory().read8(static_cast<uint32_t>(linear % memory_bytes));
}

constexpr int general_register_ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                                        UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
constexpr int segment_register_ids[] = {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS};
constexpr int general_register_count = sizeof general_register_ids / sizeof general_register_ids[0];
constexpr int segment_register_count = sizeof segment_register_ids / sizeof segment_register_ids[0];

sim::Registers read_registers(uc_engine* uc, uint32_t* eflags) {
    sim::Registers r;
    uint32_t* general[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp};
    uint16_t* segments[] = {&r.cs, &r.ds, &r.es, &r.ss};
    check(uc_reg_read_batch(uc, const_cast<int*>(general_register_ids), reinterpret_cast<void**>(general),
                            general_register_count),
          "read registers");
    check(uc_reg_read_batch(uc, const_cast<int*>(segment_register_ids), reinterpret_cast<void**>(segments),
                            segment_register_count),
          "read segment registers");
    check(uc_reg_read(uc, UC_X86_REG_EFLAGS, eflags), "read EFLAGS");
    r.carry = (*eflags & eflags_carry) != 0;
    return r;
}

// What a service hands back: the general registers but ESP, DS and ES, and
// the carry flag.
void write_registers(uc_engine* uc, const sim::Registers& r, uint32_t eflags) {
    constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                           UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP};
    const uint32_t* values[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp};
    check(uc_reg_write_batch(uc, const_cast<int*>(ids),
                             const_cast<void* const*>(reinterpret_cast<const void* const*>(values)),
                             sizeof ids / sizeof ids[0]),
          "write registers");
    if (r.ds != read_segment(uc, UC_X86_REG_DS)) check(uc_reg_write(uc, UC_X86_REG_DS, &r.ds), "write DS");
    if (r.es != read_segment(uc, UC_X86_REG_ES)) check(uc_reg_write(uc, UC_X86_REG_ES, &r.es), "write ES");
    const uint32_t flags = r.carry ? (eflags | eflags_carry) : (eflags & ~eflags_carry);
    check(uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags), "write EFLAGS");
}

// An INT n (or INT3) just executed, as opposed to a CPU exception: the
// instruction in progress is that INT, and IP is past it. A fault leaves IP
// at the instruction that faulted; a trap (single step) leaves it past an
// instruction that is no INT, whatever the bytes before IP happen to be.
bool software_interrupt(Emulation& e, uint64_t linear_ip, uint32_t vector) {
    const RealModeInstruction insn = decode_real_mode(e.memory, memory_bytes, e.pc);
    const uint64_t after = e.pc + static_cast<uint64_t>(insn.length);
    if ((linear_ip - after) % a20_wrap_bytes != 0) return false;  // IP wraps within the segment
    if (insn.opcode == int3_opcode) return vector == 3;
    const uint64_t vector_at = e.pc + static_cast<uint64_t>(insn.prefix_bytes) + 1;
    return insn.opcode == int_n_opcode && guest_byte(e, vector_at) == vector;
}

// CS:EIP as a linear address, EIP whole: a 32-bit jump can leave it above
// FFFFh.
uint64_t linear_pc(uc_engine* uc) {
    uint32_t eip = 0;
    check(uc_reg_read(uc, UC_X86_REG_EIP, &eip), "read EIP");
    return (static_cast<uint64_t>(read_segment(uc, UC_X86_REG_CS)) << 4) + eip;
}

std::string cpu_exception_text(uc_engine* uc, uint32_t vector, uint64_t at) {
    return "CPU exception " + hex(vector, 2) + "h (" + cpu_exception_name(vector) + ") at " + where(uc, at);
}

std::string invalid_opcode_text(uc_engine* uc, Emulation& e, uint64_t at) {
    std::string bytes;
    for (int i = 0; i < invalid_opcode_bytes_shown; ++i) {
        bytes += ' ';
        bytes += hex(guest_byte(e, at + i), 2);
    }
    return "invalid opcode at " + where(uc, at) + " (bytes" + bytes + ")";
}

std::string not_on_this_cpu_text(uc_engine* uc, Emulation& e, const GuardedFault& fault) {
    const std::string cpu = sim::cpu_model_name(e.cpu);
    const std::string brought = fault.origin.first == sim::CpuModel::later
                                    ? " is on none of the 386, the 486 and the Pentium"
                                    : std::string(" came with the ") + sim::cpu_model_name(fault.origin.first);
    return invalid_opcode_text(uc, e, fault.address) + ": " + fault.origin.name + brought + ", and the CPU is a " +
           cpu + " (--cpu)";
}

std::string access_text(const LimitViolation& v) {
    const std::string size = v.bytes == 1   ? "a byte"
                             : v.bytes == 2 ? "a word"
                             : v.bytes == 4 ? "a dword"
                                            : std::to_string(v.bytes) + " bytes";
    return size + " at " + v.segment + ":" + hex(v.offset, v.offset > 0xFFFF ? 8 : 4);
}

// The instruction faults on its segment's limit: the run ends there, the
// instruction started but nothing of it done.
[[gnu::cold, gnu::noinline]] void end_at_limit_fault(uc_engine* uc, Emulation& e, uint64_t address,
                                                     const LimitViolation& v) {
    ++e.instructions;
    std::string text;
    switch (v.fault) {
    case LimitFault::general_protection:
        text = cpu_exception_text(uc, general_protection_vector, address) + ": " + access_text(v) +
               " runs past the segment's end";
        break;
    case LimitFault::stack_fault:
        text = cpu_exception_text(uc, stack_fault_vector, address) + ": " + access_text(v) +
               " runs past the segment's end";
        break;
    case LimitFault::shutdown:
        text = "the CPU shuts down at " + where(uc, address) + ": a push with SP=1 puts " + access_text(v) +
               ", past the stack segment's end, and the fault's own frame cannot be pushed either";
        break;
    }
    end_run(uc, e, broken_run_exit_code, text);
}

// Before an instruction that may reach past its segment's end: true when it
// does with the registers as they are, and the run has ended. Out of line:
// the code hook that calls it runs for every instruction and keeps a small
// frame.
[[gnu::noinline]] bool segment_limit_stops(uc_engine* uc, Emulation& e, uint64_t address, const LimitCheck& check) {
    const std::optional<LimitViolation> v = segment_limit_violation(check, [uc, &e](int number) {
        static constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                      UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
        constexpr int esp_number = segment_limit_parts::reg_esp;
        if (number == esp_number && e.esp_known) return e.esp;
        uint32_t value = 0;
        uc_reg_read(uc, ids[number], &value);
        if (number == esp_number) {
            e.esp = value;
            e.esp_known = true;
        }
        return value;
    });
    if (v) {
        end_at_limit_fault(uc, e, address, *v);
        return true;
    }
    if (check.writes_esp) {
        // SP moves within its 16 bits; the high word stays.
        if (check.esp_delta_known && e.esp_known)
            e.esp = (e.esp & 0xFFFF0000) | ((e.esp + static_cast<uint32_t>(check.esp_delta)) & 0xFFFF);
        else
            e.esp_known = false;
    }
    return false;
}

// A service wrote guest memory (a DOS read into a buffer, say): code the CPU
// emulator translated from those bytes must be translated anew, through the
// A20 wrap as well.
void forget_code_the_host_overwrote(uc_engine* uc, sim::Memory& memory) {
    const sim::Memory::Span written = memory.take_written();
    if (written.empty()) return;
    check(uc_ctl_remove_cache(uc, uint64_t{written.begin}, uint64_t{written.end}), "drop translated code");
    if (written.begin < a20_wrap_bytes) {
        const uint64_t end = written.end < a20_wrap_bytes ? written.end : a20_wrap_bytes;
        check(uc_ctl_remove_cache(uc, memory_bytes + written.begin, memory_bytes + end),
              "drop translated code in the A20 wrap");
    }
}

// REP OUTSB to the wait port is how the programs wait. The CPU emulator
// leaves its translated code on every iteration of a REP, which makes a
// wait-port write cost as much as dozens of instructions; so a whole run
// of them is done here at once: the same writes, the same clock, the same
// trace and the same instruction count (one per iteration and one for the
// pass that finds CX zero), then the CPU goes on after the instruction.
// The hot path of every instruction: look at the byte straight in memory.
bool rep_outsb_at(const Emulation& e, uint64_t address) {
    return e.memory[address % memory_bytes] == rep_prefix && e.memory[(address + 1) % memory_bytes] == outsb_opcode;
}

bool wait_run_done_at_once(uc_engine* uc, Emulation& e, uint64_t address) {
    if (!rep_outsb_at(e, address)) return false;
    uint32_t edx = 0, ecx = 0, esi = 0, eip = 0, eflags = 0;
    check(uc_reg_read(uc, UC_X86_REG_EDX, &edx), "read EDX");
    if ((edx & 0xFFFF) != sim::Ports::wait_port) return false;
    check(uc_reg_read(uc, UC_X86_REG_ECX, &ecx), "read ECX");
    const uint32_t count = ecx & 0xFFFF;  // 16-bit addressing: CX counts, SI steps
    if (e.instructions + e.dos_work + count + 1 > e.max_instructions) return false;  // let the limit strike exactly
    check(uc_reg_read(uc, UC_X86_REG_ESI, &esi), "read ESI");
    check(uc_reg_read(uc, UC_X86_REG_EIP, &eip), "read EIP");
    check(uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags), "read EFLAGS");
    e.instructions += count + 1;  // first: the clock reads the count
    e.machine.ports().wait_writes(count);
    ecx &= 0xFFFF0000;
    const uint32_t si_after = (eflags & eflags_direction) ? esi - count : esi + count;
    esi = (esi & 0xFFFF0000) | (si_after & 0xFFFF);
    eip = (eip & 0xFFFF0000) | ((eip + rep_outsb_bytes) & 0xFFFF);
    check(uc_reg_write(uc, UC_X86_REG_ECX, &ecx), "write ECX");
    check(uc_reg_write(uc, UC_X86_REG_ESI, &esi), "write ESI");
    check(uc_reg_write(uc, UC_X86_REG_EIP, &eip), "write EIP");
    return true;
}

std::string instruction_limit_text(uc_engine* uc, const Emulation& e, uint64_t address) {
    std::string text = "instruction limit reached: " + std::to_string(e.max_instructions);
    if (e.dos_work == 0) {
        text += " instructions executed (--max-instructions)";
    } else {
        text += " instructions (--max-instructions), of which " + std::to_string(e.instructions) +
                " executed and the rest charged for DOS's work on the program's calls";
    }
    return text + "; the program stopped at " + where(uc, address);
}

std::string wall_limit_text(uc_engine* uc, const Emulation& e, uint64_t address) {
    return "wall-time limit reached: " + std::to_string(e.max_seconds) + " s (--max-seconds), " +
           std::to_string(e.instructions) + " instructions executed; the program stopped at " + where(uc, address);
}

// Cold and out of line, as is every end of the run the code hook may
// find: the hook runs for every instruction, and keeps a small frame.
// True when the emulation stops before the instruction at `address`: at
// a limit, or to drop the translations (the emulation goes on there).
[[gnu::cold, gnu::noinline]] bool stops_here(uc_engine* uc, Emulation& e, uint64_t address) {
    if (e.instructions + e.dos_work >= e.max_instructions) {
        end_run(uc, e, broken_run_exit_code, instruction_limit_text(uc, e, address));
        return true;
    }
    if (past_deadline(e)) {
        end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, address));
        return true;
    }
    if (e.translated_bytes >= translated_bytes_between_flushes && !e.guarded_run) {
        e.flush_at = address;
        uc_emu_stop(uc);
        return true;
    }
    set_look_at(e);
    return false;
}

// Before an instruction the guard has something for: true when the run has
// ended there.
[[gnu::noinline]] bool stops_before(uc_engine* uc, Emulation& e, uint64_t address, const CodeGuard::Before& before) {
    if (before.rep_string) uc_reg_read(uc, UC_X86_REG_ECX, &e.rep_ecx);
    e.pc_rep_string = before.rep_string;
    return before.checked && segment_limit_stops(uc, e, address, before.check);
}

// The code hook meets the instruction in progress once more. True when the
// emulator abandoned it and runs it anew (CodeGuard::runs_in_place): it
// started once, it is counted and checked once. A REP string instruction
// that comes again with ECX as it was has not done its iteration; one that
// stored over its own bytes goes on, at its address, into what it wrote:
// a new instruction.
[[gnu::noinline]] bool run_anew(uc_engine* uc, Emulation& e, uint64_t address) {
    if (!e.guard.runs_in_place(address)) return !e.pc_rep_string;
    const CodeGuard::Before* before = e.guard.before(address);
    if (!before || !before->rep_string) return false;
    uint32_t ecx = 0;
    uc_reg_read(uc, UC_X86_REG_ECX, &ecx);
    const bool again = ecx == e.rep_ecx;
    e.rep_ecx = ecx;
    return again;
}

void on_code(uc_engine* uc, uint64_t address, uint32_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    if (!e.by_instruction) return;  // a block counted whole, in a range the hook covers
    if (address == e.pc && run_anew(uc, e, address)) return;
    if (e.instructions >= e.look_at && stops_here(uc, e, address)) return;
    if (e.interrupts) e.machine.clock().take_due_interrupts();
    e.pc = address;
    e.pc_rep_string = false;
    if (const CodeGuard::Before* before = e.guard.before(address); before && stops_before(uc, e, address, *before))
        return;
    if (wait_run_done_at_once(uc, e, address)) return;
    ++e.instructions;
}

// ---- Counting by blocks ----

// No block in progress: after a stop, and before a run restarts.
void forget_block(Emulation& e) {
    e.block = nullptr;
    e.next_count = e.counts_end = nullptr;
}

// A block that is one REP OUTSB: a wait run, perhaps.
bool rep_outsb_block(const Emulation& e, const BlockPlan& plan) {
    return plan.instructions() == 1 && rep_outsb_at(e, plan.address);
}

void check_hooks(uc_err err) { check(err, "hook instructions"); }

// The code hooks as the ranges stand: one a range (or one over all the
// code when each instruction counts).
void install_instruction_hooks(uc_engine* uc, Emulation& e) {
    for (uc_hook hook : e.instruction_hooks) check_hooks(uc_hook_del(uc, hook));
    e.instruction_hooks.clear();
    auto add = [&](uint64_t first, uint64_t last) {
        uc_hook hook;
        check_hooks(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &e, first, last));
        e.instruction_hooks.push_back(hook);
    };
    if (!e.blocks) {
        add(1, 0);  // begin > end: every address
        return;
    }
    for (const InstructionRanges::Range& r : e.ranges.ranges()) add(r.first, r.last);
}

// A block by_instruction that the code hooks do not cover yet: they cover
// it from now, and the code where they grew is translated anew, the block
// first. True when the emulation stops for that.
[[gnu::cold, gnu::noinline]] bool cover_block(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    if (e.ranges.covers(plan.address, plan.size)) return false;
    const InstructionRanges::Range grown = e.ranges.add(plan.address, plan.size);
    install_instruction_hooks(uc, e);
    check(uc_ctl_remove_cache(uc, grown.first, grown.last + 1), "drop translated code");
    e.resume_at = plan.address;
    forget_block(e);
    uc_emu_stop(uc);
    return true;
}

// Stops before the block, to go on instruction by instruction from it: the
// run stops or faults within it, where a block cannot say.
void go_by_instruction(uc_engine* uc, Emulation& e, uint64_t address) {
    e.each_instruction_from = address;
    forget_block(e);
    uc_emu_stop(uc);
}

// Before a block when the limit falls within it, or the clock or the
// translations are due a look. True when the block does not start.
[[gnu::cold, gnu::noinline]] bool block_stops_here(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    const uint64_t used = e.instructions + e.dos_work;
    if (used >= e.max_instructions) {
        end_run(uc, e, broken_run_exit_code, instruction_limit_text(uc, e, plan.address));
        return true;
    }
    if (used + plan.instructions() > e.max_instructions) {
        go_by_instruction(uc, e, plan.address);
        return true;
    }
    if (past_deadline(e)) {
        end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, plan.address));
        return true;
    }
    if (e.translated_bytes >= translated_bytes_between_flushes && !e.guarded_run) {
        e.flush_at = plan.address;
        forget_block(e);
        uc_emu_stop(uc);
        return true;
    }
    set_look_at(e);
    return false;
}

// The block's checks with the registers at its start: true when one of its
// instructions would fault on its segment's limit. ESP, as kept or read,
// moves along the block's SP steps.
[[gnu::noinline]] bool start_checks_fault(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    static constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                  UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
    constexpr int esp_number = segment_limit_parts::reg_esp;
    uint32_t values[8] = {};
    for (int n = 0; n < 8; ++n) {
        if ((plan.check_reads & register_bit(n)) == 0) continue;
        if (n == esp_number) {
            if (!e.esp_known) uc_reg_read(uc, UC_X86_REG_ESP, &e.esp);
            e.esp_known = true;
            values[n] = e.esp;
        } else {
            uc_reg_read(uc, ids[n], &values[n]);
        }
    }
    uint32_t steps = 0;
    for (const BlockPlan::StartCheck& c : plan.checks) {
        for (; steps < c.sp_steps; ++steps) values[esp_number] = plan.sp_steps[steps].applied(values[esp_number]);
        if (segment_limit_violation(c.check, [&values](int n) { return values[n]; })) return true;
    }
    return false;
}

// ESP after the block, for the next one's checks.
void keep_esp_past(Emulation& e, const BlockPlan& plan) {
    if (!plan.sp_known_after) {
        e.esp_known = false;
        return;
    }
    if (!e.esp_known) return;
    for (const BlockPlan::SpStep& step : plan.sp_steps) e.esp = step.applied(e.esp);
}

// A block that is one REP OUTSB to the wait port: its writes all at once,
// as wait_run_done_at_once does them, and the block then runs the pass that
// finds CX zero. Its first iteration may have run already, at the end of
// the block before: the count comes out the same.
bool wait_run_at_block_start(uc_engine* uc, Emulation& e) {
    uint32_t edx = 0, ecx = 0, esi = 0, eflags = 0;
    check(uc_reg_read(uc, UC_X86_REG_EDX, &edx), "read EDX");
    if ((edx & 0xFFFF) != sim::Ports::wait_port) return false;
    check(uc_reg_read(uc, UC_X86_REG_ECX, &ecx), "read ECX");
    const uint32_t count = ecx & 0xFFFF;
    if (e.instructions + e.dos_work + count + 1 > e.max_instructions) return false;  // each iteration a block
    check(uc_reg_read(uc, UC_X86_REG_ESI, &esi), "read ESI");
    check(uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags), "read EFLAGS");
    e.instructions += count + 1;  // first: the clock reads the count
    e.machine.ports().wait_writes(count);
    ecx &= 0xFFFF0000;
    const uint32_t si_after = (eflags & eflags_direction) ? esi - count : esi + count;
    esi = (esi & 0xFFFF0000) | (si_after & 0xFFFF);
    check(uc_reg_write(uc, UC_X86_REG_ECX, &ecx), "write ECX");
    check(uc_reg_write(uc, UC_X86_REG_ESI, &esi), "write ESI");
    return true;
}

// The block about to start is an instruction of the block in progress,
// alone, and no branch or REP string instruction: the emulator abandoned
// it (a store of it into the running block's code) and runs it anew. Its
// place in the block in progress, or -1.
int runs_anew_alone(const Emulation& e, uint64_t address, uint32_t size) {
    const BlockPlan* running = e.block;
    if (!running || address < running->address || address >= running->end()) return -1;
    const int index = running->index_at(address);
    if (index < 0) return -1;
    const size_t next = static_cast<size_t>(index) + 1;
    const uint64_t end = next < running->starts.size() ? running->starts[next] : running->end();
    if (end - address != size || e.guard.runs_in_place(address)) return -1;
    if (next == running->starts.size() && running->ends_with_rep_string) return -1;  // see run_anew
    return index;
}

void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    if (size == 0) return;
    try {
        const int abandoned = runs_anew_alone(e, address, size);
        const BlockPlan& plan = e.plans.plan(address, size, e.translated_anew);
        e.translated_anew = false;
        if (abandoned >= 0 && !plan.by_instruction) {
            // It started once: the count goes back to before it, and the
            // block counts it.
            e.instructions = e.block_base + static_cast<uint64_t>(abandoned);
            e.esp_known = false;
        }
        if (plan.by_instruction) {
            if (cover_block(uc, e, plan)) return;
            if (!e.block || !e.block->by_instruction) {
                e.pc = no_instruction;  // run_anew looks within such blocks
                e.pc_rep_string = false;
            }
            e.block = &plan;
            e.block_base = e.instructions;
            e.by_instruction = true;
            e.next_count = e.counts_end = nullptr;
            return;
        }
        e.by_instruction = false;
        if (e.instructions + plan.instructions() > e.look_at && block_stops_here(uc, e, plan)) return;
        if (!plan.checks.empty() && start_checks_fault(uc, e, plan)) {
            go_by_instruction(uc, e, address);  // it runs up to the fault, which ends the run there
            return;
        }
        e.block = &plan;
        e.block_base = e.instructions;
        e.pc = plan.starts.back();
        e.next_count = e.counts_end = nullptr;
        if (rep_outsb_block(e, plan) && wait_run_at_block_start(uc, e)) return;
        e.instructions += plan.counted_at_start;
        e.next_count = plan.counted_after_port.data();
        e.counts_end = e.next_count + plan.counted_after_port.size();
        keep_esp_past(e, plan);
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

// A port access of the block in progress is done: the count goes on to the
// next one's instruction, or to the block's end.
inline void count_past_port(Emulation& e) {
    if (e.next_count != e.counts_end) e.instructions = e.block_base + *e.next_count++;
}

// Where an interrupt struck in the block in progress: the instruction
// that made it, and the count up to it and with it. An INT n and a trap
// leave IP past their instruction, a fault at it.
void locate_in_block(Emulation& e, uint64_t linear_ip, uint32_t vector) {
    if (e.by_instruction || !e.block) return;
    const BlockPlan& plan = *e.block;
    constexpr uint32_t single_step_vector = 1, overflow_vector = 4;
    int index = plan.index_ending_at(linear_ip);
    if (index >= 0 && vector != single_step_vector && vector != overflow_vector) {
        const RealModeInstruction insn =
            decode_real_mode(e.memory, memory_bytes, plan.starts[static_cast<size_t>(index)]);
        if (insn.opcode != int_n_opcode && insn.opcode != int3_opcode) index = -1;
    }
    if (index < 0) index = plan.index_at(linear_ip);
    if (index < 0) return;
    e.pc = plan.starts[static_cast<size_t>(index)];
    e.instructions = e.block_base + static_cast<uint64_t>(index) + 1;
}

void on_interrupt(uc_engine* uc, uint32_t vector, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        uint32_t eflags = 0;
        sim::Registers regs = read_registers(uc, &eflags);
        locate_in_block(e, linear_pc(uc), vector);
        if (!software_interrupt(e, linear_pc(uc), vector)) {
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, vector, e.pc));
            return;
        }
        if (vector == sim::dos_vector_terminate) {
            e.machine.dos().close_all_files();
            end_run(uc, e, 0, "");
            return;
        }
        const sim::ServiceOutcome outcome = e.machine.interrupt(static_cast<uint8_t>(vector), regs);
        e.dos_work += e.machine.dos().take_work();
        set_look_at(e);
        if (outcome.kind == sim::ServiceOutcome::Kind::handled && past_deadline(e)) {
            end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, linear_pc(uc)));
            return;
        }
        forget_code_the_host_overwrote(uc, e.machine.memory());
        switch (outcome.kind) {
        case sim::ServiceOutcome::Kind::handled: write_registers(uc, regs, eflags); break;
        case sim::ServiceOutcome::Kind::exited: end_run(uc, e, outcome.exit_code, ""); break;
        case sim::ServiceOutcome::Kind::no_key: end_run(uc, e, broken_run_exit_code, no_key_error); break;
        case sim::ServiceOutcome::Kind::unserved:
            end_run(uc, e, broken_run_exit_code, outcome.message + " (at " + where(uc, e.pc) + ")");
            break;
        }
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

uint32_t on_in(uc_engine* uc, uint32_t port, int size, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        const uint32_t value = e.ports.in(static_cast<uint16_t>(port), size);
        count_past_port(e);
        return value;
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
        return 0xFFFFFFFF;
    }
}

void on_out(uc_engine* uc, uint32_t port, int size, uint32_t value, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        e.ports.out(static_cast<uint16_t>(port), size, value);
        count_past_port(e);
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    e.fault_type = type;
    e.fault_address = address;
    return false;  // not fixed up: the run ends with the fault
}

bool on_fetch(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    e.translated_bytes += static_cast<uint64_t>(size);
    e.translated_anew = true;
    if (e.translated_bytes >= translated_bytes_between_flushes) e.look_at = e.instructions;
    uint16_t cs = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    return e.guard.allow_fetch(address, size, static_cast<uint64_t>(cs) << 4);
}

// Why uc_emu_start returned when no hook ended the run.
std::string stop_reason(uc_engine* uc, Emulation& e, uc_err err) {
    switch (err) {
    case UC_ERR_OK:
        if (decode_real_mode(e.memory, memory_bytes, e.pc).opcode == hlt_opcode)
            return "the program halted (HLT at " + where(uc, e.pc) + ")";
        return "the CPU stopped at " + where(uc, e.pc);
    case UC_ERR_INSN_INVALID: return invalid_opcode_text(uc, e, e.pc);
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED: {
        if (err == UC_ERR_FETCH_UNMAPPED &&
            linear_pc(uc) - (uint64_t{read_segment(uc, UC_X86_REG_CS)} << 4) > CodeGuard::segment_limit)
            return cpu_exception_text(uc, general_protection_vector, e.pc);
        const char* access = err == UC_ERR_READ_UNMAPPED ? "read" : err == UC_ERR_WRITE_UNMAPPED ? "write" : "jump";
        return std::string("memory ") + access + " outside the first megabyte and its A20 wrap, at linear address " +
               hex(e.fault_address, 5) + "h (instruction at " + where(uc, e.pc) + ")";
    }
    default: return std::string("the CPU emulator stopped: ") + uc_strerror(err) + " (at " + where(uc, e.pc) + ")";
    }
}

// The guard stopped a translation before an instruction the CPU faults on:
// the instructions of the block before it have not run. They run now, up to
// it, and the run ends with the fault there. Should the same fault stop the
// block again before it got there, it ends the run as it stands.
uc_err run_up_to_guarded_faults(uc_engine* uc, Emulation& e, uc_err err) {
    std::optional<GuardedFault> tried;
    uint64_t tried_from = 0;
    while (!e.end && err == UC_ERR_FETCH_PROT) {
        const std::optional<GuardedFault> fault = e.guard.take_fault();
        if (!fault) break;
        const uint64_t here = linear_pc(uc);
        const bool again = tried && tried->address == fault->address && tried_from == here;
        if (here != fault->address && !again) {
            tried = fault;
            tried_from = here;
            e.guarded_run = true;
            forget_block(e);
            err = uc_emu_start(uc, here, fault->address, 0, 0);
            e.guarded_run = false;
            if (e.end || err != UC_ERR_OK) continue;
            if (linear_pc(uc) != fault->address) break;  // it stopped before, as at a HLT
        }
        switch (fault->kind) {
        case GuardedFault::Kind::invalid_opcode:
            ++e.instructions;  // it started, as an invalid opcode the emulator knows does
            end_run(uc, e, broken_run_exit_code, invalid_opcode_text(uc, e, fault->address));
            break;
        case GuardedFault::Kind::ip_beyond_segment:
            // The jump there (or the instruction that ran up to the
            // segment's end) faults.
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, general_protection_vector, e.pc));
            break;
        case GuardedFault::Kind::crosses_segment_end:
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, general_protection_vector, fault->address));
            break;
        case GuardedFault::Kind::not_on_this_cpu:
            ++e.instructions;
            end_run(uc, e, broken_run_exit_code, not_on_this_cpu_text(uc, e, *fault));
            break;
        case GuardedFault::Kind::debug_breakpoints:
            end_run(uc, e, broken_run_exit_code,
                    "the debug registers' breakpoints are not emulated (MOV DR7 at " + where(uc, fault->address) + ")");
            break;
        }
    }
    return err;
}

// An engine with the machine's memory mapped and the hooks in place.
Engine open_engine(sim::Machine& machine, Emulation& e) {
    uc_engine* raw = nullptr;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &raw), "open");
    Engine engine(raw);
    uc_engine* uc = engine.get();

    uint8_t* memory = machine.memory().data();
    check(uc_mem_map_ptr(uc, 0, memory_bytes, guest_memory_protection, memory), "map memory");
    check(uc_mem_map_ptr(uc, memory_bytes, a20_wrap_bytes, guest_memory_protection, memory), "map the A20 wrap");

    uc_hook hook;
    e.instruction_hooks.clear();  // the engine's own: an engine taking over has none yet
    install_instruction_hooks(uc, e);
    if (e.blocks)
        check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), &e, 1, 0), "hook blocks");
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e, 1, 0), "hook interrupts");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), &e, 1, 0, UC_X86_INS_IN), "hook IN");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), &e, 1, 0, UC_X86_INS_OUT), "hook OUT");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &e, 1, 0),
          "hook unmapped memory");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_FETCH_PROT, reinterpret_cast<void*>(on_fetch), &e, 1, 0),
          "hook the translator's fetches");
    check(uc_reg_write(uc, UC_X86_REG_EFLAGS, &initial_eflags), "set FLAGS");  // the CPU is made now, not later
    return engine;
}

struct ContextFree {
    void operator()(uc_context* context) const { uc_context_free(context); }
};

// Drops every translation: a new engine takes over the CPU's state. The
// emulator's own flush (uc_ctl_flush_tlb) resets its code buffer but
// touches all of it, 1 GB; closing the engine gives the buffer back.
Engine engine_taking_over(uc_engine* old, sim::Machine& machine, Emulation& e) {
    uc_context* raw = nullptr;
    check(uc_context_alloc(old, &raw), "make room for the CPU's state");
    const std::unique_ptr<uc_context, ContextFree> context(raw);
    check(uc_context_save(old, context.get()), "save the CPU's state");
    Engine fresh = open_engine(machine, e);
    check(uc_context_restore(fresh.get(), context.get()), "restore the CPU's state");
    return fresh;
}

ComRunResult emulate(sim::Machine& machine, uint16_t psp, const RunLimits& limits) {
    Emulation e(machine, limits);
    Engine engine = open_engine(machine, e);
    uc_engine* uc = engine.get();

    // The registers DOS gives a .COM.
    machine.memory().write16(sim::Memory::linear(psp, com_stack_offset), 0);
    for (int reg : segment_register_ids) check(uc_reg_write(uc, reg, &psp), "set a segment register");
    const uint32_t ip = sim::dos_com_entry_offset;
    const uint32_t sp = com_stack_offset;
    const uint32_t zero = 0;
    check(uc_reg_write(uc, UC_X86_REG_EIP, &ip), "set IP");
    check(uc_reg_write(uc, UC_X86_REG_ESP, &sp), "set SP");
    check(uc_reg_write(uc, UC_X86_REG_EAX, &zero), "set AX");
    machine.memory().take_written();  // nothing is translated yet

    machine.clock().count_instructions(&e.instructions);
    set_look_at(e);
    uc_err err = uc_emu_start(uc, sim::Memory::linear(psp, sim::dos_com_entry_offset), no_end_address, 0, 0);
    for (;;) {
        err = run_up_to_guarded_faults(uc, e, err);
        if (e.end || err != UC_ERR_OK) break;
        uint64_t resume = 0;
        if (e.resume_at) {
            resume = *e.resume_at;  // the same engine, its hooks now covering more
        } else if (e.flush_at || e.each_instruction_from) {
            resume = e.flush_at ? *e.flush_at : *e.each_instruction_from;
            if (e.each_instruction_from) {
                e.blocks = false;
                e.by_instruction = true;
                e.esp_known = false;
            }
            engine = engine_taking_over(uc, machine, e);
            uc = engine.get();
            e.translated_bytes = 0;
        } else {
            break;
        }
        e.resume_at.reset();
        e.flush_at.reset();
        e.each_instruction_from.reset();
        forget_block(e);
        set_look_at(e);
        err = uc_emu_start(uc, resume, no_end_address, 0, 0);
    }
    machine.clock().count_instructions(nullptr);
    ComRunResult result = e.end ? *e.end : ComRunResult{broken_run_exit_code, stop_reason(uc, e, err), 0};
    result.instructions = e.instructions;
    return result;
}

}  // namespace

ComRunResult run_com(sim::Machine& machine, const std::vector<uint8_t>& com_image, const std::vector<std::string>& args,
                     const RunLimits& limits) {
    ComRunResult result;
    try {
        const uint16_t psp = machine.load_program(com_image, args);
        result = emulate(machine, psp, limits);
    } catch (const std::exception& ex) {
        result = ComRunResult{broken_run_exit_code, ex.what(), 0};
    }
    machine.dos().close_all_files();
    machine.trace().finish();
    return result;
}

}  // namespace pc98run
