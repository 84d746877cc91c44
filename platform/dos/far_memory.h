// Far data through FS: GCC never uses FS itself, and ES must keep pointing
// at our own segment because the compiled string instructions use ES:DI.
// The address is BX+DI in 16-bit addressing: the processor adds the index
// to the pointer's offset modulo 64 KiB, so the index wraps at the
// segment's end and no effective address exceeds FFFFh, with no instruction
// spent on either. Inline and without a memory clobber (far data is no C++
// object; every access to it is a volatile asm, kept in order): the read
// and programming loops touch the image once a byte.
#pragma once

#include <stdint.h>

#include "platform/far_ptr.h"

__attribute__((always_inline)) inline uint8_t far_read8(FarPtr base, uint16_t index) {
    uint8_t value;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movb %%fs:(%%bx,%%di), %0"
        : "=q"(value)
        : "rm"(base.segment), "b"(base.offset), "D"(index));
    return value;
}

__attribute__((always_inline)) inline void far_write8(FarPtr base, uint16_t index, uint8_t value) {
    asm volatile(
        "movw %w0, %%fs\n\t"
        "movb %b1, %%fs:(%%bx,%%di)"
        :
        : "rm"(base.segment), "q"(value), "b"(base.offset), "D"(index));
}

// A dword store that ran past the segment's end would fault, which the
// caller's index rules out. The index is a constant, the store's
// displacement, so a loop keeps only the base offset in BX.
__attribute__((always_inline)) inline void far_write32(FarPtr base, uint16_t index, uint32_t value) {
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movl %0, %%fs:%c3(%%bx)"
        :
        : "r"(value), "rm"(base.segment), "b"(base.offset), "i"(index));
}

// `collected` shifted left a byte with the top byte of `word` shifted in:
// one SHLD. Volatile, so that it stays where the loop puts it, between the
// IN that brought `word` and the next OUT that needs EAX.
__attribute__((always_inline)) inline uint32_t shift_in_top_byte(uint32_t collected, uint32_t word) {
    asm volatile("shldl $8, %1, %0" : "+r"(collected) : "r"(word));
    return collected;
}

// `collected` shifted right a byte with the top byte of `word` shifted in
// above: four of them leave four reads in memory order, the first in the
// low byte, for a plain store (the 386 has no BSWAP). SHRD takes the
// source's low byte, so ROL brings the top byte there first; `word` is
// spent, as the next OUT loads EAX anew.
__attribute__((always_inline)) inline uint32_t shift_in_top_byte_above(uint32_t collected, uint32_t word) {
    asm volatile(
        "roll $8, %1\n\t"
        "shrdl $8, %1, %0"
        : "+r"(collected), "+r"(word));
    return collected;
}
