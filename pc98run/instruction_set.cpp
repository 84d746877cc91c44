#include "pc98run/instruction_set.h"

namespace pc98run {

namespace {

using sim::CpuModel;

constexpr uint8_t any_reg_value = 0xFF;
enum class OperandForm : uint8_t { any, memory, reg };

// Two-byte opcodes (0F xx) the 386 lacks, from the CPU manuals' opcode maps
// of the 486 and the Pentium; the rest of the 0Fh map came later still. An
// opcode not listed here is the 386's (or invalid on every CPU).
struct OriginRow {
    uint8_t first_opcode, last_opcode;  // after 0Fh
    uint8_t regs;                       // the ModRM reg values it takes, a bit each
    OperandForm operand;
    CpuModel cpu;
    const char* name;
};
constexpr OriginRow later_instructions[] = {
    {0x08, 0x08, any_reg_value, OperandForm::any, CpuModel::i486, "INVD"},
    {0x09, 0x09, any_reg_value, OperandForm::any, CpuModel::i486, "WBINVD"},
    {0x01, 0x01, 1u << 7, OperandForm::memory, CpuModel::i486, "INVLPG"},
    {0xB0, 0xB1, any_reg_value, OperandForm::any, CpuModel::i486, "CMPXCHG"},
    {0xC0, 0xC1, any_reg_value, OperandForm::any, CpuModel::i486, "XADD"},
    {0xC8, 0xCF, any_reg_value, OperandForm::any, CpuModel::i486, "BSWAP"},
    {0xA2, 0xA2, any_reg_value, OperandForm::any, CpuModel::pentium, "CPUID"},
    {0x30, 0x30, any_reg_value, OperandForm::any, CpuModel::pentium, "WRMSR"},
    {0x31, 0x31, any_reg_value, OperandForm::any, CpuModel::pentium, "RDTSC"},
    {0x32, 0x32, any_reg_value, OperandForm::any, CpuModel::pentium, "RDMSR"},
    {0xC7, 0xC7, 1u << 1, OperandForm::memory, CpuModel::pentium, "CMPXCHG8B"},
    // Later than any of the machines: SYSCALL, SYSRET, SYSENTER, SYSEXIT,
    // RDPMC, the P6's CMOVcc and long NOPs, MMX, SSE and the rest of the map.
    // 0F 01 with a register operand: all but SMSW (/4) and LMSW (/6) came later.
    {0x01, 0x01, 0xAF, OperandForm::reg, CpuModel::later, "0F 01 with a register (MONITOR, XGETBV, SWAPGS...)"},
    {0x05, 0x05, any_reg_value, OperandForm::any, CpuModel::later, "SYSCALL"},
    {0x07, 0x07, any_reg_value, OperandForm::any, CpuModel::later, "SYSRET"},
    {0x0D, 0x0D, any_reg_value, OperandForm::any, CpuModel::later, "PREFETCH"},
    {0x0E, 0x0F, any_reg_value, OperandForm::any, CpuModel::later, "3DNow!"},
    {0x10, 0x1F, any_reg_value, OperandForm::any, CpuModel::later, "SSE or a hint NOP"},
    {0x28, 0x2F, any_reg_value, OperandForm::any, CpuModel::later, "SSE"},
    {0x33, 0x33, any_reg_value, OperandForm::any, CpuModel::later, "RDPMC"},
    {0x34, 0x34, any_reg_value, OperandForm::any, CpuModel::later, "SYSENTER"},
    {0x35, 0x35, any_reg_value, OperandForm::any, CpuModel::later, "SYSEXIT"},
    {0x37, 0x3F, any_reg_value, OperandForm::any, CpuModel::later, "GETSEC or a three-byte opcode"},
    {0x40, 0x4F, any_reg_value, OperandForm::any, CpuModel::later, "CMOVcc"},
    {0x50, 0x7F, any_reg_value, OperandForm::any, CpuModel::later, "MMX or SSE"},
    {0xAE, 0xAE, any_reg_value, OperandForm::any, CpuModel::later, "FXSAVE and the fences"},
    {0xB8, 0xB8, any_reg_value, OperandForm::any, CpuModel::later, "POPCNT"},
    {0xC2, 0xC6, any_reg_value, OperandForm::any, CpuModel::later, "SSE"},
    {0xC7, 0xC7, any_reg_value, OperandForm::any, CpuModel::later, "0F C7 (RDRAND, VMX...)"},
    {0xD0, 0xFF, any_reg_value, OperandForm::any, CpuModel::later, "MMX or SSE"},
};

}  // namespace

InstructionOrigin instruction_origin(const RealModeInstruction& insn) {
    if (!insn.two_byte) return {CpuModel::i386, nullptr};
    const bool memory = insn.memory_operand();
    const int reg = insn.modrm_reg();
    for (const OriginRow& row : later_instructions) {
        if (insn.opcode2 < row.first_opcode || insn.opcode2 > row.last_opcode) continue;
        if ((row.regs & (1u << reg)) == 0) continue;
        if (row.operand == OperandForm::memory && !memory) continue;
        if (row.operand == OperandForm::reg && memory) continue;
        return {row.cpu, row.name};
    }
    return {CpuModel::i386, nullptr};
}

}  // namespace pc98run
