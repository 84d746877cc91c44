#include "pc98run/segment_limits.h"

namespace pc98run {

namespace {

using segment_limit_parts::reg_ebp;
using segment_limit_parts::reg_ebx;
using segment_limit_parts::reg_edi;
using segment_limit_parts::reg_esi;
using segment_limit_parts::reg_esp;

Segment segment_of_prefix(uint8_t prefix, Segment otherwise) {
    switch (prefix) {
    case 0x26: return Segment::es;
    case 0x2E: return Segment::cs;
    case 0x36: return Segment::ss;
    case 0x3E: return Segment::ds;
    case 0x64: return Segment::fs;
    case 0x65: return Segment::gs;
    default: return otherwise;
    }
}

// The ModRM operand's registers, scale and displacement, and its default
// segment (SS for a base of BP, EBP or ESP).
void take_modrm_operand(const RealModeInstruction& insn, LimitCheck& c) {
    const int mod = insn.modrm_mod();
    const int rm = insn.modrm_rm();
    c.displacement = insn.displacement;
    if (!insn.address32) {
        static constexpr int8_t bases[8] = {reg_ebx, reg_ebx, reg_ebp, reg_ebp, -1, -1, reg_ebp, reg_ebx};
        static constexpr int8_t indexes[8] = {reg_esi, reg_edi, reg_esi, reg_edi, reg_esi, reg_edi, -1, -1};
        c.base = rm == 6 && mod == 0 ? LimitCheck::no_register : bases[rm];  // rm 6, mod 0: disp16 alone
        c.index = indexes[rm];
    } else if (rm == 4) {
        const int index = (insn.sib >> 3) & 7;
        const int base = insn.sib & 7;
        c.base = static_cast<int8_t>(base == reg_ebp && mod == 0 ? LimitCheck::no_register : base);
        c.index = static_cast<int8_t>(index == reg_esp ? LimitCheck::no_register : index);
        c.scale = static_cast<uint8_t>(insn.sib >> 6);
    } else {
        c.base = static_cast<int8_t>(rm == 5 && mod == 0 ? LimitCheck::no_register : rm);  // disp32 alone
    }
    c.memory_segment = c.base == reg_ebp || c.base == reg_esp ? Segment::ss : Segment::ds;
}

// The memory operand of an FPU instruction (D8h-DFh with mod not 11b), by
// opcode and ModRM reg: reals of 4, 8 and 10 bytes, integers of 2, 4 and
// 8, BCD of 10, the control and status words, the environment (14 bytes,
// 28 after 66h) and the whole state (94, 108).
uint8_t fpu_operand_bytes(uint8_t op, int reg, bool operand32) {
    const uint8_t environment = operand32 ? 28 : 14;
    const uint8_t state = operand32 ? 108 : 94;
    switch (op) {
    case 0xD8:
    case 0xDA: return 4;
    case 0xDC: return 8;
    case 0xDE: return 2;
    case 0xD9: {
        static constexpr uint8_t by_reg[8] = {4, 4, 4, 4, 0, 2, 0, 2};
        return reg == 4 || reg == 6 ? environment : by_reg[reg];
    }
    case 0xDB: {
        static constexpr uint8_t by_reg[8] = {4, 4, 4, 4, 0, 10, 0, 10};
        return by_reg[reg];
    }
    case 0xDD: {
        static constexpr uint8_t by_reg[8] = {8, 8, 8, 8, 0, 0, 0, 2};
        return reg == 4 || reg == 6 ? state : by_reg[reg];
    }
    default: {  // DF
        static constexpr uint8_t by_reg[8] = {2, 2, 2, 2, 10, 8, 10, 8};
        return by_reg[reg];
    }
    }
}

// What the instruction reads or writes besides its registers.
LimitCheck accesses_of(const RealModeInstruction& insn) {
    LimitCheck a;
    a.address32 = insn.address32;
    a.rep = insn.rep;
    const int w = insn.operand32 ? 4 : 2;
    const int size_by_bit0 = (insn.two_byte ? insn.opcode2 : insn.opcode) & 1 ? w : 1;
    const bool memory = insn.memory_operand();
    const int reg = insn.modrm_reg();
    auto stack = [&](int pushes, int pops, int item) {
        a.pushes = static_cast<uint8_t>(pushes);
        a.pops = static_cast<uint8_t>(pops);
        a.stack_item_bytes = static_cast<uint8_t>(item);
    };
    auto bytes = [](int n) { return static_cast<uint8_t>(n); };
    bool moffs = false;  // MOV A0h-A3h: the offset is the displacement
    if (insn.two_byte) {
        const uint8_t op = insn.opcode2;
        if (insn.three_byte) return a;
        // 0F 00, LAR and LSL are invalid in real mode; the emulator faults on them.
        if (op == 0x01) a.memory_bytes = bytes(reg <= 3 ? 6 : reg == 4 || reg == 6 ? 2 : 0);
        if (op == 0xA4 || op == 0xA5 || op == 0xAC || op == 0xAD || op == 0xAF || op == 0xBA || op == 0xBC ||
            op == 0xBD)
            a.memory_bytes = bytes(w);
        if (op == 0xA3 || op == 0xAB || op == 0xB3 || op == 0xBB) {
            a.memory_bytes = bytes(w);
            a.bit_index = static_cast<int8_t>(reg);
        }
        if (op >= 0x90 && op <= 0x9F) a.memory_bytes = bytes(1);
        if (op == 0xB0 || op == 0xB1 || op == 0xC0 || op == 0xC1) a.memory_bytes = bytes(size_by_bit0);
        if (op == 0xB2 || op == 0xB4 || op == 0xB5) a.memory_bytes = bytes(w + 2);
        if (op == 0xB6 || op == 0xBE) a.memory_bytes = bytes(1);
        if (op == 0xB7 || op == 0xBF) a.memory_bytes = bytes(2);
        if (op == 0xC7 && reg == 1) a.memory_bytes = bytes(8);
        if (op == 0xA0 || op == 0xA8) stack(1, 0, w);
        if (op == 0xA1 || op == 0xA9) stack(0, 1, w);
        if (memory)
            take_modrm_operand(insn, a);
        else
            a.memory_bytes = 0;
        return a;
    }
    const uint8_t op = insn.opcode;
    if (op < 0x40 && (op & 7) < 4) a.memory_bytes = bytes(size_by_bit0);
    if (op >= 0x50 && op <= 0x57) stack(1, 0, w);  // PUSH r
    if (op >= 0x58 && op <= 0x5F) stack(0, 1, w);  // POP r
    switch (op) {
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E: stack(1, 0, w); break;
    case 0x07:
    case 0x17:
    case 0x1F: stack(0, 1, w); break;
    case 0x60: stack(8, 0, w); break;
    case 0x61: stack(0, 8, w); break;
    case 0x62: a.memory_bytes = bytes(2 * w); break;
    case 0x68:
    case 0x6A:
    case 0x9C:
    case 0xE8: stack(1, 0, w); break;
    case 0x69:
    case 0x6B:
    case 0x81:
    case 0x83: a.memory_bytes = bytes(w); break;
    case 0x80:
    case 0x82:
    case 0xFE: a.memory_bytes = bytes(1); break;
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87:
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0xC0:
    case 0xC1:
    case 0xC6:
    case 0xC7:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xF6:
    case 0xF7: a.memory_bytes = bytes(size_by_bit0); break;
    case 0x8C:
    case 0x8E: a.memory_bytes = bytes(2); break;
    case 0x8F:
        a.memory_bytes = bytes(w);
        stack(0, 1, w);
        break;
    case 0x9A: stack(2, 0, w); break;
    case 0x9D:
    case 0xC2:
    case 0xC3: stack(0, 1, w); break;
    case 0xA0:
    case 0xA2:
        a.memory_bytes = bytes(1);
        moffs = true;
        break;
    case 0xA1:
    case 0xA3:
        a.memory_bytes = bytes(w);
        moffs = true;
        break;
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
        a.string_source = a.string_destination = true;
        a.string_bytes = bytes(size_by_bit0);
        break;
    case 0x6E:
    case 0x6F:
    case 0xAC:
    case 0xAD:
        a.string_source = true;
        a.string_bytes = bytes(size_by_bit0);
        break;
    case 0x6C:
    case 0x6D:
    case 0xAA:
    case 0xAB:
    case 0xAE:
    case 0xAF:
        a.string_destination = true;
        a.string_bytes = bytes(size_by_bit0);
        break;
    case 0xC4:
    case 0xC5: a.memory_bytes = bytes(w + 2); break;
    case 0xC8: stack(1 + (insn.imm8 & 31), 0, w); break;  // BP, then the frame pointers of the nesting
    case 0xC9:
        stack(0, 1, w);
        a.pop_at_bp = true;
        break;
    case 0xCA:
    case 0xCB: stack(0, 2, w); break;
    case 0xCC:
    case 0xCD: stack(3, 0, 2); break;  // FLAGS, CS and IP, words in real mode
    case 0xCF: stack(0, 3, w); break;
    case 0xD7: a.xlat = insn.address32; break;
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: a.memory_bytes = fpu_operand_bytes(op, reg, insn.operand32); break;
    case 0xFF:
        a.memory_bytes = bytes(reg == 3 || reg == 5 ? w + 2 : w);
        if (reg == 2 || reg == 6) stack(1, 0, w);
        if (reg == 3) stack(2, 0, w);
        break;
    default: break;
    }
    if (moffs) {
        a.displacement = insn.displacement;
    } else if (memory) {
        take_modrm_operand(insn, a);
    } else {
        a.memory_bytes = 0;
    }
    return a;
}

// Both the accesses the instruction makes and the segments they name.
LimitCheck check_of(const RealModeInstruction& insn) {
    LimitCheck a = accesses_of(insn);
    a.memory_segment = segment_of_prefix(insn.segment_prefix, a.memory_segment);
    a.source_segment = segment_of_prefix(insn.segment_prefix, Segment::ds);
    return a;
}

}  // namespace

const char* segment_name(Segment segment) {
    static constexpr const char* names[] = {"ES", "CS", "SS", "DS", "FS", "GS"};
    return names[static_cast<int>(segment)];
}

namespace {

// Whether the instruction may write ESP, by what it names: SP as its
// register operand (as destination or not: a wrong "yes" costs only a
// read), an opcode that holds SP's number, or the stack.
bool may_write_esp(const RealModeInstruction& insn, const LimitCheck& c) {
    if (c.pushes > 0 || c.pops > 0) return true;
    if (!insn.two_byte) {
        switch (insn.opcode) {
        case 0x44:  // INC SP
        case 0x4C:  // DEC SP
        case 0x5C:  // POP SP
        case 0x94:  // XCHG AX,SP
        case 0xBC:  // MOV SP,imm
        case 0xC8:  // ENTER
        case 0xC9:  // LEAVE
            return true;
        default: break;
        }
    } else if (insn.opcode2 == 0xCC) {  // BSWAP ESP
        return true;
    }
    if (!insn.has_modrm) return false;
    const int mod = insn.modrm_mod();
    const int reg = insn.modrm_reg();
    const int rm = insn.modrm_rm();
    const bool mov_control_or_debug = insn.two_byte && insn.opcode2 >= 0x20 && insn.opcode2 <= 0x27;
    return reg == reg_esp || (rm == reg_esp && (mod == modrm_mod_register || mov_control_or_debug));
}

// SP's move by a plain push, pop, call or return, whose only effect on
// ESP it is; 0 for INT, which pc98run serves without the guest's IRET.
std::optional<int> plain_stack_move(const RealModeInstruction& insn, const LimitCheck& c) {
    if (insn.two_byte) {
        const uint8_t op = insn.opcode2;
        if (op == 0xA0 || op == 0xA1 || op == 0xA8 || op == 0xA9) return (c.pops - c.pushes) * c.stack_item_bytes;
        return std::nullopt;
    }
    const uint8_t op = insn.opcode;
    const bool named_sp = op == 0x5C || (insn.has_modrm && (insn.modrm_reg() == reg_esp || insn.modrm_rm() == reg_esp));
    if (op == 0xCC || op == 0xCD) return 0;
    const bool plain = (op >= 0x50 && op <= 0x5F) || op == 0x06 || op == 0x07 || op == 0x0E || op == 0x16 ||
                       op == 0x17 || op == 0x1E || op == 0x1F || op == 0x68 || op == 0x6A || op == 0x9C || op == 0x9D ||
                       op == 0xE8 || op == 0xC3 || op == 0x9A || op == 0xCB || op == 0x60 || op == 0xCF || op == 0xFF ||
                       op == 0x8F;
    if (!plain || (named_sp && op != 0xFF)) return std::nullopt;
    if (op == 0xFF && insn.has_modrm && insn.modrm_mod() == modrm_mod_register && insn.modrm_rm() == reg_esp)
        return std::nullopt;
    return (c.pops - c.pushes) * c.stack_item_bytes;
}

}  // namespace

std::optional<LimitCheck> limit_check_of(const RealModeInstruction& insn) {
    LimitCheck c = check_of(insn);
    const bool wide = c.address32;  // 32-bit offsets reach past FFFFh; 16-bit ones wrap
    const bool may = c.memory_bytes > 1 || (c.memory_bytes == 1 && wide) || c.string_bytes > 1 ||
                     (c.string_bytes == 1 && wide) || c.xlat || c.pushes > 0 || c.pops > 0;
    c.writes_esp = may_write_esp(insn, c);
    if (!may && !c.writes_esp) return std::nullopt;
    if (c.writes_esp) {
        if (const std::optional<int> move = plain_stack_move(insn, c)) {
            c.esp_delta_known = true;
            c.esp_delta = static_cast<int16_t>(*move);
        }
    }
    return c;
}

}  // namespace pc98run
