// The shape of one real-mode x86 instruction, from its bytes: how long it
// is and the few facts pc98run needs where the CPU emulator is not a 386.
//
// The lengths follow the decoder of the CPU emulator (which knows later
// instruction sets than the 386), so that pc98run can tell where each
// instruction it translates begins. Code runs with 16-bit operands and
// addresses; 66h and 67h switch one instruction to 32 bits.
#pragma once

#include <stdint.h>

namespace pc98run {

inline constexpr int max_instruction_bytes = 15;  // a longer one faults on the CPU
inline constexpr int modrm_mod_register = 3;      // mod 11b: the operand is a register, not memory

struct RealModeInstruction {
    int length = 0;        // bytes, prefixes included; at most max_instruction_bytes
    int prefix_bytes = 0;  // operand size, address size, segment, LOCK, REP
    uint8_t opcode = 0;    // the first byte after the prefixes
    // Invalid opcode on the CPU, which the CPU emulator gets wrong (it aborts
    // the host process translating them): a far CALL or JMP through a
    // register (FF /3, FF /5 with mod 11b: the pointer must be in memory),
    // and LOCK before anything but a read-modify-write of memory.
    bool invalid_opcode = false;
    // MOV to DR7 (or DR5, its alias): breakpoints in the debug registers,
    // which the CPU emulator cannot take (it crashes once one is enabled).
    bool debug_control_write = false;

    // What the instruction names, for the CPU's instruction set and its
    // segment limits.
    bool operand32 = false;      // 66h
    bool address32 = false;      // 67h
    bool rep = false;            // F2h or F3h
    uint8_t segment_prefix = 0;  // the last segment override (26h, 2Eh, 36h, 3Eh, 64h, 65h); 0: none
    bool two_byte = false;       // 0Fh escape: `opcode` is 0Fh and `opcode2` the byte after it
    uint8_t opcode2 = 0;
    bool three_byte = false;  // 0F 38 or 0F 3A
    bool has_modrm = false;
    uint8_t modrm = 0;
    uint8_t sib = 0;           // with 32-bit addressing, when ModRM asks for one
    int32_t displacement = 0;  // of the memory operand, or the offset of MOV A0h-A3h
    uint8_t imm8 = 0;          // the first immediate byte (ENTER's nesting level is the third)

    // ModRM's fields, each 0 without a ModRM byte.
    int modrm_mod() const { return modrm >> 6; }
    int modrm_reg() const { return (modrm >> 3) & 7; }
    int modrm_rm() const { return modrm & 7; }
    // The ModRM operand is in memory.
    bool memory_operand() const { return has_modrm && modrm_mod() != modrm_mod_register; }
    // INS, OUTS, MOVS, CMPS, STOS, LODS, SCAS after REP (or REPNE): the
    // emulator runs each iteration as the instruction where it stands.
    bool rep_string() const {
        return rep && !two_byte &&
               ((opcode >= 0x6C && opcode <= 0x6F) || (opcode >= 0xA4 && opcode <= 0xA7) ||
                (opcode >= 0xAA && opcode <= 0xAF));
    }
};

// `code` holds `size_bytes` bytes of memory (a power of two); `linear` is
// where the instruction starts, and its bytes wrap at the end of `code`.
RealModeInstruction decode_real_mode(const uint8_t* code, uint32_t size_bytes, uint64_t linear);

}  // namespace pc98run
