// INT 21h file services: create, open, close, read, write, length.
// Each call hands DOS the registers its function number names and turns the
// carry flag into DosStatus. Far buffers are reached by loading their segment
// into DS for the one INT; DS is restored before anything else runs.
#include "platform/platform.h"

namespace {

// AX of each call: the function in AH, AL 0 (for 3Dh: open for reading).
constexpr uint16_t ax_create = 0x3C00;
constexpr uint16_t ax_open_read = 0x3D00;
constexpr uint16_t ax_close = 0x3E00;
constexpr uint16_t ax_read = 0x3F00;
constexpr uint16_t ax_write = 0x4000;
constexpr uint16_t ax_seek = 0x4200;                // AL: the origin
constexpr uint16_t create_normal_attribute = 0x20;  // CX of 3Ch: "archive"

DosStatus name_call(uint16_t ax, uint16_t cx, const char* name) {
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax) : "c"(cx), "d"(name) : "memory");
    return DosStatus{carry, ax};
}

DosStatus far_transfer(uint16_t ax, uint16_t handle, FarPtr buffer, uint16_t count) {
    bool carry;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w[segment], %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "=@ccc"(carry), "+a"(ax)
        : "b"(handle), "c"(count), "d"(static_cast<uint32_t>(buffer.offset)), [segment] "r"(buffer.segment)
        : "memory");
    return DosStatus{carry, ax};
}

DosStatus near_transfer(uint16_t ax, uint16_t handle, const char* buffer, uint16_t count) {
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax) : "b"(handle), "c"(count), "d"(buffer) : "memory");
    return DosStatus{carry, ax};
}

// 42h: move the file position to CX:DX from `origin` (AL); DX:AX = new position.
bool seek(uint16_t handle, uint8_t origin, uint32_t* position) {
    bool carry;
    uint16_t ax = static_cast<uint16_t>(ax_seek | origin);
    uint16_t dx = 0;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax), "+d"(dx) : "b"(handle), "c"(0));
    if (carry) return false;
    *position = static_cast<uint32_t>(dx) << 16 | ax;
    return true;
}

constexpr uint8_t seek_from_start = 0;
constexpr uint8_t seek_from_end = 2;

}  // namespace

DosStatus dos_create(const char* name) { return name_call(ax_create, create_normal_attribute, name); }

DosStatus dos_open_read(const char* name) { return name_call(ax_open_read, 0, name); }

DosStatus dos_close(uint16_t handle) {
    bool carry;
    uint16_t ax = ax_close;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax) : "b"(handle));
    return DosStatus{carry, ax};
}

DosStatus dos_read(uint16_t handle, FarPtr buffer, uint16_t count) {
    return far_transfer(ax_read, handle, buffer, count);
}

DosStatus dos_write(uint16_t handle, FarPtr buffer, uint16_t count) {
    return far_transfer(ax_write, handle, buffer, count);
}

DosStatus dos_read_near(uint16_t handle, char* buffer, uint16_t count) {
    return near_transfer(ax_read, handle, buffer, count);
}

DosStatus dos_write_near(uint16_t handle, const char* text, uint16_t count) {
    return near_transfer(ax_write, handle, text, count);
}

bool dos_file_length(uint16_t handle, uint32_t* length) {
    uint32_t start;
    return seek(handle, seek_from_end, length) && seek(handle, seek_from_start, &start);
}
