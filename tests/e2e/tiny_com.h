// Tiny .COM programs as byte strings, for tests of pc98run itself. Each one
// is a handful of real-mode instructions, spelled out with their bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/dos_codes.h"

namespace tiny_com {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t origin = sim::dos_com_entry_offset;

inline void append(Bytes& code, const Bytes& more) { code.insert(code.end(), more.begin(), more.end()); }
inline Bytes imm16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Bytes imm32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// mov ax,4C00h+code; int 21h
inline Bytes exit_with(uint8_t code) { return {0xB8, code, 0x4C, 0xCD, 0x21}; }

// mov ecx,writes; mov al,0; 1: out 5Fh,al; loopl 1b; then exit 0: the wait
// loop of the DOS build, 2 instructions a write.
inline Bytes wait_loop(uint32_t writes) {
    Bytes code = {0x66, 0xB9};
    append(code, imm32(writes));
    append(code, {0xB0, 0x00, 0xE6, 0x5F, 0x67, 0xE2, 0xFB});
    append(code, exit_with(0));
    return code;
}
// Instructions the wait loop executes: mov ecx, mov al, 2 a write, mov ax, int.
inline uint64_t wait_loop_instructions(uint32_t writes) { return 4 + 2 * static_cast<uint64_t>(writes); }

// mov ax,0C07h; int 21h (flush, then wait for a key), `keys` times; then
// exit with the last key as the exit code (mov ah,4Ch; int 21h).
inline Bytes read_keys_then_exit_with_last(int keys) {
    Bytes code;
    for (int i = 0; i < keys; ++i) append(code, {0xB8, 0x07, 0x0C, 0xCD, 0x21});
    append(code, {0xB4, 0x4C, 0xCD, 0x21});
    return code;
}

struct Write {
    uint16_t handle;
    std::string bytes;
};
// One INT 21h 40h per write (mov ah,40h; mov bx; mov cx; mov dx; int 21h),
// then `ending`; the texts follow the code.
inline Bytes writes_then(const std::vector<Write>& writes, const Bytes& ending) {
    constexpr size_t write_code_bytes = 13;
    uint16_t data = static_cast<uint16_t>(origin + writes.size() * write_code_bytes + ending.size());
    Bytes code;
    Bytes texts;
    for (const Write& w : writes) {
        append(code, {0xB4, 0x40, 0xBB});
        append(code, imm16(w.handle));
        code.push_back(0xB9);
        append(code, imm16(static_cast<uint16_t>(w.bytes.size())));
        code.push_back(0xBA);
        append(code, imm16(data));
        append(code, {0xCD, 0x21});
        texts.insert(texts.end(), w.bytes.begin(), w.bytes.end());
        data = static_cast<uint16_t>(data + w.bytes.size());
    }
    append(code, ending);
    append(code, texts);
    return code;
}
inline Bytes writes_then_exit(const std::vector<Write>& writes) { return writes_then(writes, exit_with(0)); }

// Checks that end in "jne fail", then exit 0; fail: exit 1.
class Checks {
public:
    void code(const Bytes& bytes) { append(code_, bytes); }
    void jne_fail() {
        code_.push_back(0x75);
        code_.push_back(0);
        jumps_.push_back(code_.size());
    }
    Bytes finish() {
        Bytes all = code_;
        append(all, exit_with(0));
        const size_t fail = all.size();
        append(all, exit_with(1));
        for (size_t after : jumps_) all[after - 1] = static_cast<uint8_t>(fail - after);
        return all;
    }

private:
    Bytes code_;
    std::vector<size_t> jumps_;
};

}  // namespace tiny_com
