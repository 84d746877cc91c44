// Port I/O of the DOS build, inline so that a bus cycle is the IN and OUT
// instructions themselves. Included by platform/platform.h.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

inline void port_out8(uint16_t port, uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void port_out32(uint16_t port, uint32_t value)
{
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

inline uint8_t port_in8(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline uint32_t port_in32(uint16_t port)
{
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// `count` writes to the wait port, each one OUT and the LOOP around it (the
// value written does not matter, so AL is whatever it holds). LOOPL counts
// in ECX, so any 32-bit count works; 0 writes nothing.
inline void wait_port_writes(uint32_t count)
{
    if (count == 0) return;
    asm volatile("1: outb %%al, %1\n\t"
                 "loopl 1b"
                 : "+c"(count)
                 : "N"(wait_port));
}
