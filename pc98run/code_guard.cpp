#include "pc98run/code_guard.h"

#include <stdlib.h>

#include <new>

#include "pc98run/real_mode_decode.h"

namespace pc98run {

namespace {

// JMP, Jcc, LOOP and JCXZ, CALL, RET and IRET, near and far: they may go to
// their own address.
bool branch(const RealModeInstruction& insn) {
    if (insn.two_byte) return !insn.three_byte && insn.opcode2 >= 0x80 && insn.opcode2 <= 0x8F;
    const uint8_t op = insn.opcode;
    if ((op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || (op >= 0xE8 && op <= 0xEB)) return true;
    if (op == 0x9A || op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCF) return true;
    const int reg = insn.modrm_reg();
    return op == 0xFF && insn.has_modrm && reg >= 2 && reg <= 5;
}

}  // namespace

void CodeGuard::Free::operator()(void* block) const { free(block); }

CodeGuard::Bits CodeGuard::new_bits() const {
    Bits bits(static_cast<uint64_t*>(calloc(linear_bytes_ / 64 + 1, sizeof(uint64_t))));
    if (!bits) throw std::bad_alloc();
    return bits;
}

void CodeGuard::set_bit(Bits& bits, uint64_t linear, bool on) {
    const uint64_t mask = uint64_t{1} << (linear % 64);
    if (on)
        bits[linear / 64] |= mask;
    else
        bits[linear / 64] &= ~mask;
}

CodeGuard::CodeGuard(const uint8_t* memory, uint32_t size_bytes, uint64_t linear_bytes, sim::CpuModel cpu)
    : memory_(memory),
      size_bytes_(size_bytes),
      cpu_(cpu),
      before_slots_(static_cast<uint32_t*>(calloc(linear_bytes, sizeof(uint32_t)))),
      linear_bytes_(linear_bytes) {
    if (!before_slots_) throw std::bad_alloc();
    before_ = new_bits();
    in_place_ = new_bits();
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
        uint32_t& slot = before_slots_[linear];
        const std::optional<LimitCheck> check = limit_check_of(insn);
        const bool rep_string = insn.rep_string();
        set_bit(in_place_, linear, rep_string || branch(insn));
        set_bit(before_, linear, check || rep_string);
        if (check || rep_string) {
            const Before before{check.has_value(), check.value_or(LimitCheck{}), rep_string};
            if (slot != 0) {
                befores_[slot - 1] = before;  // translated anew: the same place
            } else {
                befores_.push_back(before);
                slot = static_cast<uint32_t>(befores_.size());
            }
        }
    }
    return fault_of(insn, linear, code_base);
}

std::optional<GuardedFault> CodeGuard::fault_of(const RealModeInstruction& insn, uint64_t linear,
                                                uint64_t code_base) const {
    using Kind = GuardedFault::Kind;
    const uint64_t end = linear + static_cast<uint64_t>(insn.length);
    if (linear < code_base || linear - code_base > segment_limit) return GuardedFault{Kind::ip_beyond_segment, linear};
    if (end - 1 - code_base > segment_limit) return GuardedFault{Kind::crosses_segment_end, linear};
    if (insn.invalid_opcode) return GuardedFault{Kind::invalid_opcode, linear};
    if (insn.debug_control_write) return GuardedFault{Kind::debug_breakpoints, linear};
    const InstructionOrigin origin = instruction_origin(insn);
    if (origin.first > cpu_) return GuardedFault{Kind::not_on_this_cpu, linear, origin};
    return std::nullopt;
}

bool CodeGuard::still_faults(const GuardedFault& fault, uint64_t code_base) const {
    const std::optional<GuardedFault> now =
        fault_of(decode_real_mode(memory_, size_bytes_, fault.address), fault.address, code_base);
    return now && now->kind == fault.kind;
}

std::optional<GuardedFault> CodeGuard::take_fault() {
    std::optional<GuardedFault> fault = fault_;
    fault_.reset();
    return fault;
}

}  // namespace pc98run
