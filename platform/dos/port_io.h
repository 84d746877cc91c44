// Port I/O of the DOS build, inline so that a bus cycle is the IN and OUT
// instructions themselves. Included by platform/platform.h.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

__attribute__((always_inline)) inline void port_out8(uint16_t port, uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

__attribute__((always_inline)) inline void port_out32(uint16_t port, uint32_t value)
{
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

__attribute__((always_inline)) inline uint8_t port_in8(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

__attribute__((always_inline)) inline uint32_t port_in32(uint16_t port)
{
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// `count` writes to the wait port, each one iteration of REP OUTSB: one OUT
// and the loop around it in a single instruction. The bytes written are
// whatever DS:SI points at (the port ignores the value); SI, wherever it
// is, wraps inside DS, so the source is always readable. CX counts, 16 bits
// a run.
__attribute__((always_inline)) inline void wait_port_writes(uint32_t count)
{
    if (__builtin_constant_p(count) && count <= 0xFFFF) {
        // The usual case, a fixed count: CX and DX loaded right here, so
        // the compiler keeps no constants in saved registers for it.
        if (count == 0) return;
        asm volatile("movw %0, %%cx\n\t"
                     "movw %1, %%dx\n\t"
                     "rep outsb"
                     :
                     : "i"(count), "i"(wait_port)
                     : "ecx", "edx", "esi", "memory");
        return;
    }
    while (count != 0) {
        uint16_t run = count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
        count -= run;
        asm volatile("rep outsb"
                     : "+c"(run)
                     : "d"(static_cast<uint16_t>(wait_port))
                     : "esi", "memory");
    }
}
