// Where the CPU emulator would not fault as the CPU does, the guard makes
// it fault before it translates the instruction.
//
// The emulator translates a whole block of guest code before it runs any of
// it, and a few instructions abort the host process while it translates
// them (see RealModeInstruction::invalid_opcode); it does not check that IP
// stays within its 64 KiB segment; and it crashes on breakpoints set in the
// debug registers, which pc98run therefore does not emulate. pc98run maps
// the guest's memory without execute permission, so that every byte the
// translator fetches passes the guard first (and only then: running
// translated code fetches nothing). The guard follows the fetches
// instruction by instruction and refuses the first fetch of an instruction
// the CPU faults on; pc98run then runs the block up to that instruction and
// reports the fault there.
//
// Instructions are told apart by their fetches: within one instruction each
// fetch starts where the one before ended; a fetch anywhere else, or past the
// end of the instruction, starts the next one. A fetch that crosses a page
// boundary comes again as its two aligned halves, which belong to it.
#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <vector>

#include "pc98run/instruction_set.h"
#include "pc98run/segment_limits.h"

namespace pc98run {

struct GuardedFault {
    enum class Kind {
        invalid_opcode,
        ip_beyond_segment,    // the instruction would start past the segment's end
        crosses_segment_end,  // it starts within the segment and ends past it
        debug_breakpoints,
        not_on_this_cpu,  // an instruction of a later CPU than the profile's
    };
    Kind kind;
    uint64_t address;            // linear address of the instruction that must not run
    InstructionOrigin origin{};  // not_on_this_cpu: what it is and which CPU brought it
};

class CodeGuard {
public:
    static constexpr uint64_t segment_limit = 0xFFFF;  // real mode: IP beyond it is #GP

    // `cpu`: the instructions the CPU has. Linear addresses run up to
    // `linear_bytes` (memory and its A20 wrap).
    CodeGuard(const uint8_t* memory, uint32_t size_bytes, uint64_t linear_bytes, sim::CpuModel cpu);

    // The translator fetches `size` bytes at `linear`, in code whose CS
    // starts at `code_base`. False: it must stop; take_fault() says why.
    bool allow_fetch(uint64_t linear, int size, uint64_t code_base);
    std::optional<GuardedFault> take_fault();
    // Whether the instruction at the fault's address still faults so, as its
    // bytes stand now: the instructions before it in its block, run up to
    // it, may have stored over it, and the CPU runs what stands there.
    bool still_faults(const GuardedFault& fault, uint64_t code_base) const;

    // What the code hook does before the instruction at `linear` (as last
    // translated) runs: check it when it may reach past a segment's end, and
    // note ECX for a REP string instruction (see runs_in_place).
    struct Before {
        bool checked = false;
        LimitCheck check;
        bool rep_string = false;
    };
    // Null when there is nothing to do. A load or two: the code hook asks it
    // of every instruction.
    const Before* before(uint64_t linear) const {
        if (!bit(before_, linear)) return nullptr;
        return &befores_[before_slots_[linear] - 1];
    }

    // Whether the instruction at `linear` (as last translated) may run again
    // where it stands: a branch, which may jump to itself, or a REP string
    // instruction, which the emulator runs once an iteration. Any other
    // instruction the code hook sees twice in a row at one address is the
    // emulator running it anew after it abandoned it (a store into the block
    // that is running: it restores the state before the store and runs it
    // again in a block of its own); a 386 runs it once.
    bool runs_in_place(uint64_t linear) const { return bit(in_place_, linear); }

private:
    static constexpr uint64_t page_bytes = 4096;  // the emulator's page

    struct Free {
        void operator()(void* block) const;
    };
    using Bits = std::unique_ptr<uint64_t[], Free>;
    static bool bit(const Bits& bits, uint64_t linear) { return ((bits[linear / 64] >> (linear % 64)) & 1) != 0; }
    static void set_bit(Bits& bits, uint64_t linear, bool on);
    Bits new_bits() const;

    // Decodes the instruction that starts at `linear` (its end kept) and
    // says how the CPU would fault on it, if it would.
    std::optional<GuardedFault> fault_at(uint64_t linear, uint64_t code_base);
    std::optional<GuardedFault> fault_of(const RealModeInstruction& insn, uint64_t linear, uint64_t code_base) const;

    const uint8_t* memory_;
    uint32_t size_bytes_;
    sim::CpuModel cpu_;
    // By linear address of an instruction's first byte: a bit, set when it
    // has a Before (dense, so that the code hook's test stays in the cache),
    // and 1 + its place in befores_ (0: none yet). Calloc'd: the pages of
    // addresses that hold no code are never touched.
    Bits before_;
    std::unique_ptr<uint32_t[], Free> before_slots_;
    uint64_t linear_bytes_;
    std::vector<Before> befores_;
    Bits in_place_;                     // branches and REP string instructions
    uint64_t next_fetch_ = UINT64_MAX;  // where a fetch continuing the instruction begins
    uint64_t instruction_end_ = 0;
    uint64_t halves_at_ = 0;  // the halves of a fetch across a page boundary still to come
    int halves_left_ = 0;
    int halves_size_ = 0;
    std::optional<GuardedFault> fault_;
};

}  // namespace pc98run
