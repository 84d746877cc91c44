#include "pc98run/real_mode_decode.h"

namespace pc98run {

namespace {

// What follows an opcode, one letter per opcode, a row per high nibble:
//   -  nothing            m  ModRM (and its SIB and displacement)
//   b  imm8               w  imm16             z  imm16, or imm32 after 66h
//   M  ModRM + imm8       Z  ModRM + z          r  ModRM alone, its mod ignored (MOV CRn/DRn)
//   a  far pointer: 16-bit selector + z        o  offset: 16 bits, or 32 after 67h
//   e  imm16 + imm8 (ENTER)
//   g  ModRM, + imm8 for /0 and /1 (F6)        G  ModRM, + z for /0 and /1 (F7)
//   p  a prefix            x  the 0Fh escape
//   3  0F 38: an opcode byte + ModRM           T  0F 3A: an opcode byte + ModRM + imm8
constexpr const char* one_byte_map[16] = {
    "mmmmbz--mmmmbz-x", "mmmmbz--mmmmbz--", "mmmmbzp-mmmmbzp-", "mmmmbzp-mmmmbzp-",
    "----------------", "----------------", "--mmppppzZbM----", "bbbbbbbbbbbbbbbb",
    "MZMMmmmmmmmmmmmm", "----------a-----", "oooo----bz------", "bbbbbbbbzzzzzzzz",
    "MMw-mmMZe-w--b--", "mmmmbb--mmmmmmmm", "bbbbbbbbzzab----", "p-pp--gG------mm",
};
constexpr const char* two_byte_map[16] = {
    "mmmm---------m-M", "mmmmmmmmmmmmmmmm", "rrrrr-r-mmmmmmmm", "--------3-T-----",
    "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "MMMMmmm-mmmmmmmm",
    "zzzzzzzzzzzzzzzz", "mmmmmmmmmmmmmmmm", "---mMm-----mMmmm", "mmmmmmmmmmMmmmmm",
    "mmMmMMMm--------", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm", "mmmmmmmmmmmmmmmm",
};

constexpr uint8_t operand_size_prefix = 0x66;
constexpr uint8_t address_size_prefix = 0x67;
constexpr uint8_t lock_prefix = 0xF0;
constexpr uint8_t repne_prefix = 0xF2;
constexpr uint8_t rep_prefix = 0xF3;
constexpr uint8_t two_byte_escape = 0x0F;
constexpr int modrm_rm_sib = 4;     // 32-bit addressing: a SIB byte follows
constexpr int modrm_rm_disp32 = 5;  // 32-bit addressing, mod 0: disp32 alone
constexpr int modrm_rm_disp16 = 6;  // 16-bit addressing, mod 0: disp16 alone
constexpr int sib_base_none = 5;    // mod 0: disp32 and no base

// 0F 23 /r: MOV DRr, r32; DR5 is DR7 while CR4.DE is clear.
constexpr uint8_t mov_to_debug_register = 0x23;
constexpr int debug_control = 7;
constexpr int debug_control_alias = 5;

// Group 5 (FF): /3 is CALL FAR, /5 JMP FAR.
constexpr uint8_t group5_opcode = 0xFF;
constexpr int group5_far_call = 3;
constexpr int group5_far_jmp = 5;

// What LOCK may precede, and then only with a memory operand: for each
// opcode, the ModRM reg values (a bit each) that read, modify and write.
constexpr uint8_t any_reg = 0xFF;
uint8_t lockable_regs(bool two_byte, uint8_t opcode) {
    if (!two_byte) {
        switch (opcode) {
        case 0x00:
        case 0x01:
        case 0x08:
        case 0x09:
        case 0x10:
        case 0x11:
        case 0x18:
        case 0x19:  // ADD OR ADC SBB
        case 0x20:
        case 0x21:
        case 0x28:
        case 0x29:
        case 0x30:
        case 0x31:  // AND SUB XOR
        case 0x86:
        case 0x87:  // XCHG
            return any_reg;
        case 0x80:
        case 0x81:
        case 0x82:
        case 0x83: return 0x7F;  // all but /7, CMP
        case 0xF6:
        case 0xF7: return 0x0C;  // /2 NOT, /3 NEG
        case 0xFE:
        case 0xFF: return 0x03;  // /0 INC, /1 DEC
        default: return 0;
        }
    }
    switch (opcode) {
    case 0xA3:
    case 0xAB:
    case 0xB3:
    case 0xBB:  // BT BTS BTR BTC
    case 0xB0:
    case 0xB1:
    case 0xC0:
    case 0xC1:  // CMPXCHG XADD
        return any_reg;
    case 0xBA: return 0xF0;  // /4-/7: BT BTS BTR BTC with imm8
    case 0xC7: return 0x02;  // /1 CMPXCHG8B
    default: return 0;
    }
}

class Bytes;
int32_t read_signed(Bytes& bytes, int count);

class Bytes {
public:
    Bytes(const uint8_t* code, uint32_t size_bytes, uint64_t linear)
        : code_(code), mask_(size_bytes - 1), at_(linear) {}
    uint8_t next() { return code_[at_++ & mask_]; }
    uint8_t peek() const { return code_[at_ & mask_]; }
    void skip(int n) { at_ += static_cast<uint64_t>(n); }
    uint64_t at() const { return at_; }
    uint8_t at_offset(int n) const { return code_[(at_ + static_cast<uint64_t>(n)) & mask_]; }

private:
    const uint8_t* code_;
    uint64_t mask_;
    uint64_t at_;
};

// A little-endian displacement of 1, 2 or 4 bytes, sign-extended (0 bytes: 0).
int32_t read_signed(Bytes& bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes.next()) << (8 * i);
    if (count > 0 && count < 4) {
        const uint32_t sign = 1u << (8 * count - 1);
        value = (value ^ sign) - sign;
    }
    return static_cast<int32_t>(value);
}

// ModRM and what it brings: SIB and displacement, kept in `insn`.
void take_modrm(Bytes& bytes, bool ignore_mod, RealModeInstruction& insn) {
    insn.has_modrm = true;
    insn.modrm = bytes.next();
    if (ignore_mod) return;
    const int mod = insn.modrm_mod();
    const int rm = insn.modrm_rm();
    if (mod == modrm_mod_register) return;
    int displacement_bytes = mod == 1 ? 1 : 0;
    if (insn.address32) {
        bool disp32 = mod == 2;
        if (rm == modrm_rm_sib) {
            insn.sib = bytes.next();
            if (mod == 0 && (insn.sib & 7) == sib_base_none) disp32 = true;
        } else if (mod == 0 && rm == modrm_rm_disp32) {
            disp32 = true;
        }
        if (disp32) displacement_bytes = 4;
    } else if (mod == 2 || (mod == 0 && rm == modrm_rm_disp16)) {
        displacement_bytes = 2;
    }
    insn.displacement = read_signed(bytes, displacement_bytes);
}

bool is_prefix(uint8_t byte) { return byte != two_byte_escape && one_byte_map[byte >> 4][byte & 15] == 'p'; }

}  // namespace

RealModeInstruction decode_real_mode(const uint8_t* code, uint32_t size_bytes, uint64_t linear) {
    Bytes bytes(code, size_bytes, linear);
    RealModeInstruction insn;
    bool locked = false;
    while (insn.prefix_bytes < max_instruction_bytes && is_prefix(bytes.peek())) {
        const uint8_t prefix = bytes.next();
        insn.operand32 |= prefix == operand_size_prefix;
        insn.address32 |= prefix == address_size_prefix;
        insn.rep |= prefix == rep_prefix || prefix == repne_prefix;
        locked |= prefix == lock_prefix;
        if (prefix != operand_size_prefix && prefix != address_size_prefix && prefix != lock_prefix &&
            prefix != rep_prefix && prefix != repne_prefix)
            insn.segment_prefix = prefix;
        ++insn.prefix_bytes;
    }
    if (insn.prefix_bytes == max_instruction_bytes) {
        insn.length = max_instruction_bytes;
        return insn;
    }
    insn.opcode = bytes.next();
    uint8_t opcode = insn.opcode;
    const bool two_byte = opcode == two_byte_escape;
    char shape = one_byte_map[opcode >> 4][opcode & 15];
    if (two_byte) {
        opcode = bytes.next();
        insn.two_byte = true;
        insn.opcode2 = opcode;
        shape = two_byte_map[opcode >> 4][opcode & 15];
        if (shape == '3' || shape == 'T') {
            insn.three_byte = true;
            bytes.skip(1);  // the third opcode byte
            shape = shape == '3' ? 'm' : 'M';
        }
    }
    const int imm_z = insn.operand32 ? 4 : 2;
    switch (shape) {
    case 'm':
    case 'r':
    case 'M':
    case 'Z':
    case 'g':
    case 'G': take_modrm(bytes, shape == 'r', insn); break;
    default: break;
    }
    const int reg = insn.modrm_reg();
    insn.imm8 = bytes.peek();
    switch (shape) {
    case 'M':
    case 'b': bytes.skip(1); break;
    case 'Z':
    case 'z': bytes.skip(imm_z); break;
    case 'g':
    case 'G':
        if (reg <= 1) bytes.skip(shape == 'g' ? 1 : imm_z);
        break;
    case 'w': bytes.skip(2); break;
    case 'a': bytes.skip(2 + imm_z); break;
    case 'o': insn.displacement = read_signed(bytes, insn.address32 ? 4 : 2); break;
    case 'e':
        insn.imm8 = bytes.at_offset(2);
        bytes.skip(3);
        break;
    default: break;
    }
    const bool register_operand = insn.has_modrm && insn.modrm_mod() == modrm_mod_register;
    const bool far_through_register =
        !two_byte && opcode == group5_opcode && register_operand && (reg == group5_far_call || reg == group5_far_jmp);
    const bool lock_refused =
        locked && (!insn.has_modrm || register_operand || (lockable_regs(two_byte, opcode) & (1u << reg)) == 0);
    insn.invalid_opcode = far_through_register || lock_refused;
    insn.debug_control_write =
        two_byte && opcode == mov_to_debug_register && (reg == debug_control || reg == debug_control_alias);
    const uint64_t length = bytes.at() - linear;
    insn.length = length > max_instruction_bytes ? max_instruction_bytes : static_cast<int>(length);
    return insn;
}

}  // namespace pc98run
