// What pc98run needs of a block of translated guest code to count and
// check it as a whole, when the block starts, rather than before each of
// its instructions: where its instructions begin, which of them access
// ports (those see the exact count of the instruction that makes them),
// and the segment-limit checks that the registers at the block's start
// already decide.
//
// The CPU emulator runs a block from its first instruction to its last,
// unless an instruction faults, traps or is abandoned (a store into the
// running block's own code). A check decided at the start is the check
// before its instruction only if no instruction before it in the block may
// write a register it reads, SP but by a known amount. A block where that
// does not hold, or whose instructions may run other than once each in
// order (a REP string instruction that writes memory: a store of it into
// its own block cannot be told from its next iteration), runs instruction
// by instruction instead.
#pragma once

#include <stdint.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pc98run/register_writes.h"
#include "pc98run/segment_limits.h"

namespace pc98run {

struct BlockPlan {
    // A move of the stack pointer by an instruction: SP's 16 bits (a push,
    // a pop, ADD SP), or all of ESP (ADD ESP).
    struct SpStep {
        int32_t amount;
        bool whole_esp;
        uint32_t applied(uint32_t esp) const {
            const uint32_t moved = esp + static_cast<uint32_t>(amount);
            return whole_esp ? moved : (esp & 0xFFFF0000) | (moved & 0xFFFF);
        }
    };
    struct StartCheck {
        uint32_t index;  // of the instruction in the block
        LimitCheck check;
        uint32_t sp_steps;  // how many of the block's SP steps come before it
    };

    uint64_t address = 0;
    uint32_t size = 0;
    std::vector<uint64_t> starts;  // each instruction's linear address
    std::vector<uint32_t> ports;   // the instructions (by index) that read or write a port
    // The instructions counted as the block starts: up to its first port
    // instruction and with it, or all; and after each port access, up to
    // the next one's instruction, or all.
    uint32_t counted_at_start = 0;
    std::vector<uint32_t> counted_after_port;
    std::vector<StartCheck> checks;
    RegisterMask check_reads = 0;  // what the checks read of the registers
    bool by_instruction = false;   // it must run instruction by instruction (above)
    bool ends_with_rep_string = false;
    // It ends with LOOPE or LOOPNE. Unicorn 2.0.1 loses the arithmetic
    // flags when one of them falls through with CX run out, unless an
    // instruction hook covers it: the flags are then kept for it as the
    // hook is called. So the code hook covers that instruction (whose
    // call returns at once, the block counted whole).
    bool ends_with_loop_on_zf = false;
    // It may set CR0's PE bit (MOV CR0, LMSW): from there segments may lie
    // anywhere, and a memory fault outside the mapped megabyte is possible,
    // which a block cannot say the instruction of. The run goes on
    // instruction by instruction from such a block.
    bool may_leave_real_mode = false;
    std::vector<SpStep> sp_steps;  // in order
    // Every check is of the stack alone, and SP's 16 bits move within
    // [sp_least, sp_most] of where they start, as the block's steps go: far
    // from both ends of the segment, none of them can fault.
    bool stack_checks_only = false;
    int32_t sp_least = 0;
    int32_t sp_most = 0;
    // How far from the segment's ends the stack checks must be to pass
    // unseen: more than the most an instruction pushes (ENTER's 32 dwords)
    // or pops.
    static constexpr int32_t stack_reach_bytes = 256;
    bool sp_known_after = true;  // ESP after the whole block is ESP at its start moved by sp_steps

    uint32_t instructions() const { return static_cast<uint32_t>(starts.size()); }
    // The instruction that starts at `linear`, or -1.
    int index_at(uint64_t linear) const;
    // The instruction that ends at `linear`, or -1.
    int index_ending_at(uint64_t linear) const;
    uint64_t end() const { return address + size; }
};

// The block the emulator translated at `address`, `size` bytes of the
// guest's memory (`memory_bytes` of it, a power of two, wrapping).
BlockPlan plan_block(const uint8_t* memory, uint32_t memory_bytes, uint64_t address, uint32_t size);
// The same into `plan`, whose vectors keep what room they have: code that
// rewrites itself has its blocks planned anew all the time.
void plan_block_into(BlockPlan& plan, const uint8_t* memory, uint32_t memory_bytes, uint64_t address, uint32_t size);

// The plans of the blocks, one an address, planned when the emulator has
// translated the block anew (or at another size) and kept till then: a
// block hook asks for one each time a block starts.
class BlockPlans {
public:
    BlockPlans(const uint8_t* memory, uint32_t memory_bytes, uint64_t linear_bytes);

    const BlockPlan& plan(uint64_t address, uint32_t size, bool translated_anew) {
        if (address >= linear_bytes_) throw std::out_of_range("a block beyond the linear addresses");
        const BlockPlan* kept = slots_[address];
        if (kept && !translated_anew && kept->size == size) return *kept;
        return plan_anew(address, size);
    }

private:
    struct Free {
        void operator()(void* block) const;
    };
    const BlockPlan& plan_anew(uint64_t address, uint32_t size);

    const uint8_t* memory_;
    uint32_t memory_bytes_;
    uint64_t linear_bytes_;
    // By linear address: its plan, or null. Calloc'd:
    // the pages of addresses that hold no code are never touched.
    std::unique_ptr<BlockPlan*[], Free> slots_;
    std::deque<BlockPlan> plans_;  // a deque: a plan stays where it is while more come
};

// The ranges of code the instruction hook covers: the blocks that run
// instruction by instruction, gathered into a few ranges, since the CPU
// emulator walks every instruction hook for each instruction that any of
// them covers. Code between those blocks inside a range calls the hook
// too, which returns at once for a block counted whole.
class InstructionRanges {
public:
    struct Range {
        uint64_t first;
        uint64_t last;  // inclusive, as the emulator's hook ranges are
    };
    static constexpr size_t max_ranges = 8;
    static constexpr uint64_t gap_bytes_joined = 16;

    bool covers(uint64_t address, uint32_t size) const;
    // Takes in the block's bytes; the range that now holds them (the code
    // in it must be translated anew for the hook to see it).
    Range add(uint64_t address, uint32_t size);
    const std::vector<Range>& ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_;  // in order, apart
};

}  // namespace pc98run
