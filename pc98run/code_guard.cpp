#include "pc98run/code_guard.h"

#include <stdlib.h>

#include <new>

#include "pc98run/real_mode_decode.h"

namespace pc98run {

void CodeGuard::Free::operator()(void* block) const { free(block); }

CodeGuard::CodeGuard(const uint8_t* memory, uint32_t size_bytes, uint64_t linear_bytes, sim::CpuModel cpu)
    : memory_(memory),
      size_bytes_(size_bytes),
      cpu_(cpu),
      checked_(static_cast<uint64_t*>(calloc(linear_bytes / 64 + 1, sizeof(uint64_t)))),
      check_slots_(static_cast<uint32_t*>(calloc(linear_bytes, sizeof(uint32_t)))),
      linear_bytes_(linear_bytes) {
    if (!checked_ || !check_slots_) throw std::bad_alloc();
}

bool CodeGuard::allow_fetch(uint64_t linear, int size, uint64_t code_base) {
    const uint64_t bytes = static_cast<uint64_t>(size);
    if (halves_left_ > 0 && linear == halves_at_ && size == halves_size_) {
        halves_at_ += bytes;
        --halves_left_;
        return true;
    }
    halves_left_ = 0;
    if (linear % page_bytes + bytes > page_bytes) {
        halves_at_ = linear & ~(bytes - 1);
        halves_left_ = 2;
        halves_size_ = size;
    }
    const bool same_instruction = linear == next_fetch_ && linear < instruction_end_;
    next_fetch_ = linear + bytes;
    if (same_instruction) return true;

    fault_ = fault_at(linear, code_base);
    if (!fault_) return true;
    next_fetch_ = UINT64_MAX;  // the translation stops here; the next fetch begins anew
    return false;
}

std::optional<GuardedFault> CodeGuard::fault_at(uint64_t linear, uint64_t code_base) {
    const RealModeInstruction insn = decode_real_mode(memory_, size_bytes_, linear);
    instruction_end_ = linear + static_cast<uint64_t>(insn.length);
    if (linear < linear_bytes_) {
        uint32_t& slot = check_slots_[linear];
        uint64_t& bits = checked_[linear / 64];
        const uint64_t bit = uint64_t{1} << (linear % 64);
        const std::optional<LimitCheck> check = limit_check_of(insn);
        if (!check) {
            bits &= ~bit;
        } else {
            bits |= bit;
            if (slot != 0) {
                checks_[slot - 1] = *check;  // translated anew: the same place
            } else {
                checks_.push_back(*check);
                slot = static_cast<uint32_t>(checks_.size());
            }
        }
    }
    using Kind = GuardedFault::Kind;
    if (linear < code_base || linear - code_base > segment_limit) return GuardedFault{Kind::ip_beyond_segment, linear};
    if (instruction_end_ - 1 - code_base > segment_limit) return GuardedFault{Kind::crosses_segment_end, linear};
    if (insn.invalid_opcode) return GuardedFault{Kind::invalid_opcode, linear};
    if (insn.debug_control_write) return GuardedFault{Kind::debug_breakpoints, linear};
    const InstructionOrigin origin = instruction_origin(insn);
    if (origin.first > cpu_) return GuardedFault{Kind::not_on_this_cpu, linear, origin};
    return std::nullopt;
}

std::optional<GuardedFault> CodeGuard::take_fault() {
    std::optional<GuardedFault> fault = fault_;
    fault_.reset();
    return fault;
}

}  // namespace pc98run
