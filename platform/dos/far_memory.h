// Far data through FS: GCC never uses FS itself, and ES must keep pointing
// at our own segment because the compiled string instructions use ES:DI.
// The offset is widened from 16 bits, so the effective address never
// exceeds FFFFh and the index wraps at the segment's end. Inline: the
// read and programming loops touch the image once a byte.
#pragma once

#include <stdint.h>

__attribute__((always_inline)) inline uint8_t far_read8(FarPtr base, uint16_t index)
{
    uint32_t offset = static_cast<uint16_t>(base.offset + index);
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(base.segment), "r"(offset)
                 : "memory");
    return value;
}

__attribute__((always_inline)) inline void far_write8(FarPtr base, uint16_t index, uint8_t value)
{
    uint32_t offset = static_cast<uint16_t>(base.offset + index);
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %b2, %%fs:(%1)"
                 :
                 : "r"(base.segment), "r"(offset), "q"(value)
                 : "memory");
}
