// Guest code as pc98run judges it before it runs: the decoder, the table
// of which CPU has which instruction and the segment-limit check take any
// bytes. The input is 8 registers (32 bytes), then the instruction's bytes,
// which wrap at the end of a small memory. Each instruction is 1 to 15
// bytes; a limit violation lies past FFFFh, and none is reported for an
// access the check called harmless.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "pc98run/instruction_set.h"
#include "pc98run/real_mode_decode.h"
#include "pc98run/segment_limits.h"
#include "tests/fuzz/common/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t register_bytes = 32;
    constexpr uint32_t memory_bytes = 64;
    if (size < register_bytes) return 0;
    uint32_t registers[8];
    memcpy(registers, data, register_bytes);
    std::vector<uint8_t> memory(memory_bytes, 0x90);
    for (size_t i = register_bytes; i < size && i - register_bytes < memory_bytes; ++i)
        memory[i - register_bytes] = data[i];
    const pc98run::RealModeInstruction insn = pc98run::decode_real_mode(memory.data(), memory_bytes, 0);
    FUZZ_CHECK(insn.length >= 1 && insn.length <= pc98run::max_instruction_bytes, std::to_string(insn.length));
    (void)pc98run::instruction_origin(insn);
    const std::optional<pc98run::LimitCheck> check = pc98run::limit_check_of(insn);
    if (!check) return 0;
    const std::optional<pc98run::LimitViolation> v =
        pc98run::segment_limit_violation(*check, [&](int number) { return registers[number & 7]; });
    if (v) {
        FUZZ_CHECK(v->bytes >= 1 && v->bytes <= 8, std::to_string(v->bytes));
        FUZZ_CHECK(uint64_t{v->offset} + static_cast<uint64_t>(v->bytes) > 0x10000, std::to_string(v->offset));
        FUZZ_CHECK(check->address32 || v->offset <= 0xFFFF, std::to_string(v->offset));
    }
    return 0;
}
