// Real mode's segment limit on data, as a 386 keeps it: every byte an
// instruction reads or writes lies at an offset of at most FFFFh in its
// segment. A word at offset FFFFh, a dword at FFFDh, a 32-bit offset past
// FFFFh, a push that wraps SP across the end: the CPU raises #GP (#SS for
// an SS-based access) before the instruction changes anything. The CPU
// emulator does not check this; pc98run does, before each instruction that
// may reach that far. Which those are, and what the check needs of them, is
// worked out once, as the instruction is translated (a byte at a 16-bit
// offset can never reach past); before it runs, only its registers are read.
#pragma once

#include <stdint.h>

#include <optional>

#include "pc98run/real_mode_decode.h"

namespace pc98run {

enum class LimitFault {
    general_protection,  // #GP, vector 0Dh
    stack_fault,         // #SS, vector 0Ch
    shutdown,            // a push at SP=1: the fault's own frame cannot be pushed either
};

struct LimitViolation {
    LimitFault fault;
    const char* segment;  // "DS", "SS", ...
    uint32_t offset;      // of the access's first byte
    int bytes;
};

enum class Segment : uint8_t { es, cs, ss, ds, fs, gs };

// What an instruction may read or write past a segment's end: its memory
// operand (ModRM or moffs), its string elements, XLAT's byte, its stack.
struct LimitCheck {
    static constexpr int8_t no_register = -1;
    bool address32 = false;
    // The operand at displacement + base + (index << scale).
    uint8_t memory_bytes = 0;  // 0: none
    Segment memory_segment = Segment::ds;
    int8_t base = no_register;
    int8_t index = no_register;
    uint8_t scale = 0;
    int32_t displacement = 0;
    int8_t bit_index = no_register;  // BT and its kin with a register: the bit index moves the operand
    // String instructions: each element at DS:SI (or the prefix's segment) and ES:DI.
    uint8_t string_bytes = 0;
    bool string_source = false;
    bool string_destination = false;
    bool rep = false;  // a REP finding the count 0 touches nothing
    Segment source_segment = Segment::ds;
    bool xlat = false;  // a 32-bit BX+AL
    // The stack: items pushed or popped, each stack_item_bytes, from SP (or BP for LEAVE).
    uint8_t pushes = 0;
    uint8_t pops = 0;
    uint8_t stack_item_bytes = 0;
    bool pop_at_bp = false;
    // What the instruction does to ESP, so that a run can keep ESP between
    // checks rather than read it for each: every instruction that may write
    // it has a check. A known delta moves SP (16 bits) by that much.
    bool writes_esp = false;
    bool esp_delta_known = false;
    int16_t esp_delta = 0;
};

// What to check before the instruction runs; nullopt: it cannot reach past
// a segment's end, and it leaves ESP alone.
std::optional<LimitCheck> limit_check_of(const RealModeInstruction& insn);

const char* segment_name(Segment segment);  // "DS"

namespace segment_limit_parts {
inline constexpr uint64_t segment_bytes = 0x10000;
inline constexpr int reg_eax = 0, reg_ecx = 1, reg_edx = 2, reg_ebx = 3, reg_esp = 4, reg_ebp = 5, reg_esi = 6,
                     reg_edi = 7;
inline bool past_end(uint64_t offset, int bytes) { return offset + static_cast<uint64_t>(bytes) > segment_bytes; }
inline LimitFault fault_in(Segment segment) {
    return segment == Segment::ss ? LimitFault::stack_fault : LimitFault::general_protection;
}
inline LimitViolation violation(LimitFault fault, Segment segment, uint32_t offset, int bytes) {
    return LimitViolation{fault, segment_name(segment), offset, bytes};
}
}  // namespace segment_limit_parts

// The first access that would reach past its segment's end, with the
// registers `reg` gives: reg(n) is a general register by its ModRM number
// (0 EAX, 1 ECX, 2 EDX, 3 EBX, 4 ESP, 5 EBP, 6 ESI, 7 EDI). Inline: pc98run
// calls it before hundreds of thousands of instructions a run.
template <typename Registers>
std::optional<LimitViolation> segment_limit_violation(const LimitCheck& c, Registers&& reg) {
    using namespace segment_limit_parts;
    const uint32_t mask = c.address32 ? 0xFFFFFFFF : 0xFFFF;
    if (c.memory_bytes > 0) {
        uint32_t offset = static_cast<uint32_t>(c.displacement);
        if (c.base != LimitCheck::no_register) offset += reg(c.base);
        if (c.index != LimitCheck::no_register) offset += reg(c.index) << c.scale;
        if (c.bit_index != LimitCheck::no_register) {
            // The bit index, signed, moves the operand by whole operands.
            const int w = c.memory_bytes;
            const uint32_t raw = reg(c.bit_index);
            const int64_t index = w == 4 ? int64_t{static_cast<int32_t>(raw)} : int64_t{static_cast<int16_t>(raw)};
            const int64_t bits = 8 * w;
            const int64_t operands = index >= 0 ? index / bits : -((-index + bits - 1) / bits);
            offset = static_cast<uint32_t>(offset + operands * w);
        }
        offset &= mask;
        if (past_end(offset, c.memory_bytes))
            return violation(fault_in(c.memory_segment), c.memory_segment, offset, c.memory_bytes);
    }
    if (c.string_bytes > 0 && !(c.rep && (reg(reg_ecx) & mask) == 0)) {  // a REP finding the count 0
        if (c.string_source) {
            const uint32_t offset = reg(reg_esi) & mask;
            if (past_end(offset, c.string_bytes))
                return violation(fault_in(c.source_segment), c.source_segment, offset, c.string_bytes);
        }
        if (c.string_destination) {
            const uint32_t offset = reg(reg_edi) & mask;
            if (past_end(offset, c.string_bytes))
                return violation(LimitFault::general_protection, Segment::es, offset, c.string_bytes);
        }
    }
    if (c.xlat) {
        const uint32_t offset = reg(reg_ebx) + (reg(reg_eax) & 0xFF);
        if (past_end(offset, 1)) return violation(fault_in(c.source_segment), c.source_segment, offset, 1);
    }
    if (c.pushes == 0 && c.pops == 0) return std::nullopt;
    // The stack: SP, 16 bits in real mode, each item in turn.
    const int item = c.stack_item_bytes;
    const uint32_t sp_before = reg(reg_esp) & 0xFFFF;
    uint32_t sp = c.pop_at_bp ? reg(reg_ebp) & 0xFFFF : sp_before;
    for (int i = 0; i < c.pushes; ++i) {
        const uint32_t next = (sp - static_cast<uint32_t>(item)) & 0xFFFF;
        if (past_end(next, item)) {
            // The fault's frame goes on the same stack from the same SP: at
            // SP=1 that push faults too, and the 386 shuts down.
            return violation(sp_before == 1 ? LimitFault::shutdown : LimitFault::stack_fault, Segment::ss, next, item);
        }
        sp = next;
    }
    for (int i = 0; i < c.pops; ++i) {
        if (past_end(sp, item)) return violation(LimitFault::stack_fault, Segment::ss, sp, item);
        sp = (sp + static_cast<uint32_t>(item)) & 0xFFFF;
    }
    return std::nullopt;
}

}  // namespace pc98run
