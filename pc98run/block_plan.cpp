#include "pc98run/block_plan.h"

#include <stdlib.h>

#include <algorithm>
#include <new>
#include <optional>

namespace pc98run {

namespace {

using segment_limit_parts::reg_eax;
using segment_limit_parts::reg_ebp;
using segment_limit_parts::reg_ebx;
using segment_limit_parts::reg_ecx;
using segment_limit_parts::reg_edi;
using segment_limit_parts::reg_esi;
using segment_limit_parts::reg_esp;

// The registers the check reads.
RegisterMask reads_of(const LimitCheck& c) {
    RegisterMask m = 0;
    auto add = [&m](int8_t number) {
        if (number != LimitCheck::no_register) m |= register_bit(number);
    };
    if (c.memory_bytes > 0) {
        add(c.base);
        add(c.index);
        add(c.bit_index);
    }
    if (c.string_bytes > 0) {
        if (c.rep) m |= register_bit(reg_ecx);
        if (c.string_source) m |= register_bit(reg_esi);
        if (c.string_destination) m |= register_bit(reg_edi);
    }
    if (c.xlat) m |= register_bit(reg_ebx) | register_bit(reg_eax);
    if (c.pushes > 0 || c.pops > 0) m |= register_bit(reg_esp);
    if (c.pop_at_bp) m |= register_bit(reg_ebp);
    return m;
}

bool port_instruction(const RealModeInstruction& insn) {
    if (insn.two_byte) return false;
    const uint8_t op = insn.opcode;
    return (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F);
}

// A REP string instruction that writes memory (MOVS, STOS, INS).
bool rep_store(const RealModeInstruction& insn) {
    const uint8_t op = insn.opcode;
    return insn.rep_string() && (op == 0xA4 || op == 0xA5 || op == 0xAA || op == 0xAB || op == 0x6C || op == 0x6D);
}

constexpr uint8_t loopne_opcode = 0xE0;
constexpr uint8_t loope_opcode = 0xE1;

// MOV CR0, r32 (0F 22 /0) or LMSW (0F 01 /6).
bool sets_cr0(const RealModeInstruction& insn) {
    if (!insn.two_byte) return false;
    return (insn.opcode2 == 0x22 && insn.modrm_reg() == 0) || (insn.opcode2 == 0x01 && insn.modrm_reg() == 6);
}

// The stack pointer's move by ADD or SUB (E)SP, imm, which the checks' own
// table leaves unknown (they have no check).
std::optional<BlockPlan::SpStep> sp_arithmetic(const uint8_t* memory, uint32_t memory_bytes, uint64_t at,
                                               const RealModeInstruction& insn) {
    if (insn.two_byte || insn.memory_operand() || !insn.has_modrm || insn.modrm_rm() != reg_esp) return std::nullopt;
    const int reg = insn.modrm_reg();
    if (reg != 0 && reg != 5) return std::nullopt;  // ADD, SUB
    int32_t imm = 0;
    if (insn.opcode == 0x83) {
        imm = static_cast<int8_t>(insn.imm8);
    } else if (insn.opcode == 0x81) {
        const int bytes = insn.operand32 ? 4 : 2;
        const uint64_t first = at + static_cast<uint64_t>(insn.length) - static_cast<uint64_t>(bytes);
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | memory[(first + static_cast<uint64_t>(i)) & (memory_bytes - 1)];
        imm = insn.operand32 ? static_cast<int32_t>(value) : static_cast<int16_t>(value);
    } else {
        return std::nullopt;
    }
    return BlockPlan::SpStep{reg == 0 ? imm : -imm, insn.operand32};
}

}  // namespace

int BlockPlan::index_at(uint64_t linear) const {
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] == linear) return static_cast<int>(i);
    return -1;
}

int BlockPlan::index_ending_at(uint64_t linear) const {
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t next = i + 1 < starts.size() ? starts[i + 1] : end();
        if (next == linear) return static_cast<int>(i);
    }
    return -1;
}

BlockPlan plan_block(const uint8_t* memory, uint32_t memory_bytes, uint64_t address, uint32_t size) {
    BlockPlan plan;
    plan_block_into(plan, memory, memory_bytes, address, size);
    return plan;
}

void plan_block_into(BlockPlan& plan, const uint8_t* memory, uint32_t memory_bytes, uint64_t address, uint32_t size) {
    plan.address = address;
    plan.size = size;
    plan.starts.clear();
    plan.ports.clear();
    plan.checks.clear();
    plan.sp_steps.clear();
    plan.check_reads = 0;
    plan.by_instruction = false;
    plan.stack_checks_only = false;
    plan.ends_with_rep_string = false;
    plan.ends_with_loop_on_zf = false;
    plan.may_leave_real_mode = false;
    RegisterMask written = 0;  // by the instructions so far, SP aside while its move is known
    bool sp_known = true;
    for (uint64_t at = address; at < address + size || plan.starts.empty();) {
        const RealModeInstruction insn = decode_real_mode(memory, memory_bytes, at);
        const uint32_t index = static_cast<uint32_t>(plan.starts.size());
        plan.starts.push_back(at);
        if (port_instruction(insn)) plan.ports.push_back(index);
        if (rep_store(insn)) plan.by_instruction = true;
        plan.ends_with_rep_string = insn.rep_string();
        plan.ends_with_loop_on_zf = !insn.two_byte && (insn.opcode == loopne_opcode || insn.opcode == loope_opcode);
        if (sets_cr0(insn)) plan.may_leave_real_mode = true;
        const std::optional<LimitCheck> check = limit_check_of(insn);
        if (check) {
            const RegisterMask reads = reads_of(*check);
            const RegisterMask sp = register_bit(reg_esp);
            if ((reads & written & ~sp) != 0 || ((reads & sp) != 0 && !sp_known)) {
                plan.by_instruction = true;
            }
            if (reads != 0 || check->memory_bytes > 0) {
                plan.checks.push_back({index, *check, static_cast<uint32_t>(plan.sp_steps.size())});
                plan.check_reads |= reads;
            }
        }
        RegisterMask writes = registers_written(insn);
        if ((writes & register_bit(reg_esp)) != 0) {
            if (check && check->writes_esp && check->esp_delta_known) {
                plan.sp_steps.push_back({check->esp_delta, false});
            } else if (const std::optional<BlockPlan::SpStep> step = sp_arithmetic(memory, memory_bytes, at, insn)) {
                plan.sp_steps.push_back(*step);
            } else {
                sp_known = false;
            }
            writes &= static_cast<RegisterMask>(~register_bit(reg_esp));
        }
        written |= writes;
        at += static_cast<uint64_t>(insn.length);
    }
    plan.sp_known_after = sp_known;
    plan.stack_checks_only = !plan.checks.empty();
    for (const BlockPlan::StartCheck& c : plan.checks) {
        const LimitCheck& k = c.check;
        if (k.memory_bytes > 0 || k.string_bytes > 0 || k.xlat || k.pop_at_bp) plan.stack_checks_only = false;
    }
    int32_t moved = 0;  // SP's 16 bits, unwrapped
    plan.sp_least = plan.sp_most = 0;
    for (const BlockPlan::SpStep& step : plan.sp_steps) {
        moved += step.amount;
        plan.sp_least = std::min(plan.sp_least, moved);
        plan.sp_most = std::max(plan.sp_most, moved);
    }
    const uint32_t count = plan.instructions();
    plan.counted_at_start = plan.ports.empty() ? count : plan.ports.front() + 1;
    plan.counted_after_port.clear();
    for (size_t k = 0; k < plan.ports.size(); ++k)
        plan.counted_after_port.push_back(k + 1 < plan.ports.size() ? plan.ports[k + 1] + 1 : count);
}

void BlockPlans::Free::operator()(void* block) const { free(block); }

BlockPlans::BlockPlans(const uint8_t* memory, uint32_t memory_bytes, uint64_t linear_bytes)
    : memory_(memory),
      memory_bytes_(memory_bytes),
      linear_bytes_(linear_bytes),
      slots_(static_cast<BlockPlan**>(calloc(linear_bytes, sizeof(BlockPlan*)))) {
    if (!slots_) throw std::bad_alloc();
}

const BlockPlan& BlockPlans::plan_anew(uint64_t address, uint32_t size) {
    BlockPlan*& slot = slots_[address];
    if (!slot) slot = &plans_.emplace_back();
    plan_block_into(*slot, memory_, memory_bytes_, address, size);
    return *slot;
}

bool InstructionRanges::covers(uint64_t address, uint32_t size) const {
    const uint64_t last = address + size - 1;
    for (const Range& r : ranges_)
        if (r.first <= address && last <= r.last) return true;
    return false;
}

InstructionRanges::Range InstructionRanges::add(uint64_t address, uint32_t size) {
    ranges_.push_back({address, address + size - 1});
    std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    // Join what overlaps or lies close, then the closest pairs while there
    // are too many.
    auto join_where = [this](auto&& close) {
        for (size_t i = 0; i + 1 < ranges_.size();) {
            if (close(ranges_[i], ranges_[i + 1])) {
                ranges_[i].last = std::max(ranges_[i].last, ranges_[i + 1].last);
                ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            } else {
                ++i;
            }
        }
    };
    join_where([](const Range& a, const Range& b) { return b.first <= a.last + 1 + gap_bytes_joined; });
    while (ranges_.size() > max_ranges) {
        uint64_t least = UINT64_MAX;
        for (size_t i = 0; i + 1 < ranges_.size(); ++i) least = std::min(least, ranges_[i + 1].first - ranges_[i].last);
        join_where([least](const Range& a, const Range& b) { return b.first - a.last <= least; });
    }
    for (const Range& r : ranges_)
        if (r.first <= address && address <= r.last) return r;
    return ranges_.front();  // not reached: the block lies in one of them
}

}  // namespace pc98run
