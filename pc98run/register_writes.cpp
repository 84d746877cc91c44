#include "pc98run/register_writes.h"

#include "pc98run/segment_limits.h"

namespace pc98run {

namespace {

using namespace segment_limit_parts;
constexpr RegisterMask eax = register_bit(reg_eax), ecx = register_bit(reg_ecx), edx = register_bit(reg_edx),
                       ebx = register_bit(reg_ebx), esp = register_bit(reg_esp), ebp = register_bit(reg_ebp),
                       esi = register_bit(reg_esi), edi = register_bit(reg_edi);

// A register operand by number: with byte operands 4-7 are AH, CH, DH, BH.
RegisterMask operand(int number, bool byte) { return register_bit(byte && number >= 4 ? number - 4 : number); }

// What the ModRM byte names as written: its reg field, or its r/m field
// when that is a register (a memory operand writes no register).
RegisterMask reg_field(const RealModeInstruction& insn, bool byte) { return operand(insn.modrm_reg(), byte); }
RegisterMask rm_field(const RealModeInstruction& insn, bool byte) {
    return insn.memory_operand() ? 0 : operand(insn.modrm_rm(), byte);
}

// String instructions step SI and DI; a REP counts CX down.
RegisterMask string_op(const RealModeInstruction& insn, RegisterMask steps) { return insn.rep ? steps | ecx : steps; }

RegisterMask two_byte_written(const RealModeInstruction& insn) {
    const uint8_t op = insn.opcode2;
    const int reg = insn.modrm_reg();
    if (insn.three_byte) return all_registers;
    if (op >= 0x40 && op <= 0x4F) return reg_field(insn, false);  // CMOVcc
    if (op >= 0x80 && op <= 0x8F) return 0;                       // Jcc
    if (op >= 0x90 && op <= 0x9F) return rm_field(insn, true);    // SETcc
    if (op >= 0xC8) return register_bit(op & 7);                  // BSWAP
    switch (op) {
    case 0x06:  // CLTS
    case 0x08:  // INVD
    case 0x09:  // WBINVD
    case 0x22:  // MOV CRn, r32
    case 0x23:  // MOV DRn, r32
    case 0x30:  // WRMSR
    case 0xA3:  // BT
        return 0;
    case 0x20:  // MOV r32, CRn
    case 0x21:  // MOV r32, DRn
        return register_bit(insn.modrm_rm());
    case 0x31:  // RDTSC
    case 0x32:  // RDMSR
    case 0x33:  // RDPMC
        return eax | edx;
    case 0xA0:  // PUSH FS
    case 0xA1:  // POP FS
    case 0xA8:  // PUSH GS
    case 0xA9:  // POP GS
        return esp;
    case 0xA2: return eax | ebx | ecx | edx;  // CPUID
    case 0xA4:
    case 0xA5:  // SHLD
    case 0xAB:  // BTS
    case 0xAC:
    case 0xAD:  // SHRD
    case 0xB3:  // BTR
    case 0xBB:  // BTC
        return rm_field(insn, false);
    case 0xAF:  // IMUL r, r/m
    case 0xB2:  // LSS
    case 0xB4:  // LFS
    case 0xB5:  // LGS
    case 0xB6:
    case 0xB7:  // MOVZX
    case 0xBC:  // BSF
    case 0xBD:  // BSR
    case 0xBE:
    case 0xBF:  // MOVSX
        return reg_field(insn, false);
    case 0xBA: return reg == 4 ? 0 : reg > 4 ? rm_field(insn, false) : all_registers;  // BT/BTS/BTR/BTC imm8
    case 0xB0: return eax | rm_field(insn, true);                                      // CMPXCHG r/m8
    case 0xB1: return eax | rm_field(insn, false);                                     // CMPXCHG
    case 0xC0: return reg_field(insn, true) | rm_field(insn, true);                    // XADD r/m8
    case 0xC1: return reg_field(insn, false) | rm_field(insn, false);                  // XADD
    case 0xC7: return eax | edx;                                                       // CMPXCHG8B
    default: return all_registers;
    }
}

}  // namespace

RegisterMask registers_written(const RealModeInstruction& insn) {
    if (insn.two_byte) return two_byte_written(insn);
    const uint8_t op = insn.opcode;
    const int reg = insn.modrm_reg();
    const bool byte = (op & 1) == 0;  // where bit 0 chooses the operand size
    if (op < 0x40) {
        switch (op & 7) {
        case 0:
        case 1: return (op >> 3) == 7 ? 0 : rm_field(insn, byte);  // op r/m, r; CMP writes nothing
        case 2:
        case 3: return (op >> 3) == 7 ? 0 : reg_field(insn, byte);  // op r, r/m
        case 4:
        case 5: return (op >> 3) == 7 ? 0 : eax;  // op AL/AX, imm
        default:
            // PUSH/POP ES, CS, SS, DS; DAA, DAS, AAA, AAS (the prefixes
            // never come here).
            return op >= 0x27 ? eax : esp;
        }
    }
    if (op <= 0x4F) return register_bit(op & 7);  // INC, DEC
    if (op <= 0x57) return esp;                   // PUSH r
    if (op <= 0x5F) return esp | register_bit(op & 7);
    if (op >= 0x70 && op <= 0x7F) return 0;  // Jcc
    if (op >= 0x91 && op <= 0x97) return eax | register_bit(op & 7);
    if (op >= 0xB0 && op <= 0xB7) return operand(op & 7, true);
    if (op >= 0xB8 && op <= 0xBF) return register_bit(op & 7);
    switch (op) {
    case 0x60: return esp;  // PUSHA
    case 0x62: return 0;    // BOUND
    case 0x68:
    case 0x6A: return esp;  // PUSH imm
    case 0x69:
    case 0x6B: return reg_field(insn, false);  // IMUL r, r/m, imm
    case 0x6C:
    case 0x6D: return string_op(insn, edi);  // INS
    case 0x6E:
    case 0x6F: return string_op(insn, esi);  // OUTS
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: return reg == 7 ? 0 : rm_field(insn, op == 0x80 || op == 0x82);  // group 1; /7 is CMP
    case 0x84:
    case 0x85: return 0;  // TEST
    case 0x86:
    case 0x87: return reg_field(insn, byte) | rm_field(insn, byte);  // XCHG
    case 0x88:
    case 0x89:
    case 0x8C: return rm_field(insn, op == 0x88);  // MOV r/m, r; MOV r/m, Sreg
    case 0x8A:
    case 0x8B:
    case 0x8D: return reg_field(insn, op == 0x8A);  // MOV r, r/m; LEA
    case 0x8E: return 0;                            // MOV Sreg, r/m
    case 0x8F: return esp | rm_field(insn, false);  // POP r/m
    case 0x90: return 0;                            // NOP
    case 0x98: return eax;                          // CBW
    case 0x99: return edx;                          // CWD
    case 0x9A:
    case 0x9C:
    case 0x9D: return esp;  // CALL far, PUSHF, POPF
    case 0x9B:
    case 0x9E: return 0;    // WAIT, SAHF
    case 0x9F: return eax;  // LAHF
    case 0xA0:
    case 0xA1: return eax;  // MOV AL/AX, moffs
    case 0xA2:
    case 0xA3:
    case 0xA8:
    case 0xA9: return 0;  // MOV moffs, AL/AX; TEST
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7: return string_op(insn, esi | edi);  // MOVS, CMPS
    case 0xAA:
    case 0xAB:
    case 0xAE:
    case 0xAF: return string_op(insn, edi);  // STOS, SCAS
    case 0xAC:
    case 0xAD: return string_op(insn, eax | esi);  // LODS
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: return rm_field(insn, op == 0xC0 || op == 0xD0 || op == 0xD2);  // shifts and rotates
    case 0xC2:
    case 0xC3:
    case 0xCA:
    case 0xCB:
    case 0xCF: return esp;  // RET, RETF, IRET
    case 0xC4:
    case 0xC5: return reg_field(insn, false);  // LES, LDS
    case 0xC6:
    case 0xC7: return rm_field(insn, op == 0xC6);  // MOV r/m, imm
    case 0xC8:
    case 0xC9: return esp | ebp;  // ENTER, LEAVE
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7: return eax;  // AAM, AAD, SALC, XLAT
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE: return 0;                                             // the FPU's own registers
    case 0xDF: return !insn.memory_operand() && reg == 4 ? eax : 0;  // FNSTSW AX
    case 0xE0:
    case 0xE1:
    case 0xE2: return ecx;  // LOOPcc
    case 0xE3:
    case 0xE6:
    case 0xE7:
    case 0xE9:
    case 0xEA:
    case 0xEB:
    case 0xEE:
    case 0xEF: return 0;  // JCXZ, OUT, JMP
    case 0xE4:
    case 0xE5:
    case 0xEC:
    case 0xED: return eax;  // IN
    case 0xE8: return esp;  // CALL
    case 0xF4:
    case 0xF5:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD: return 0;  // HLT, CMC and the flag instructions
    case 0xF6:
    case 0xF7:
        if (reg <= 1) return 0;                     // TEST
        if (reg <= 3) return rm_field(insn, byte);  // NOT, NEG
        return op == 0xF6 ? eax : eax | edx;        // MUL, IMUL, DIV, IDIV
    case 0xFE: return reg <= 1 ? rm_field(insn, true) : all_registers;
    case 0xFF:
        if (reg <= 1) return rm_field(insn, false);  // INC, DEC
        if (reg == 4 || reg == 5) return 0;          // JMP
        if (reg == 7) return all_registers;
        return esp;                 // CALL, PUSH
    default: return all_registers;  // POPA, INT, and whatever else
    }
}

}  // namespace pc98run
