// The x86 exception vectors 00h-1Fh by name, as Intel numbers them: the
// 386's own, the later CPUs' (a --cpu profile may name one), and the ones
// Intel keeps reserved. A vector above 1Fh is never a CPU exception: it is
// an INT n, or a hardware interrupt.
#pragma once

#include <stdint.h>

#include <iterator>

namespace pc98run {

inline constexpr const char* cpu_exception_names[] = {
    "divide error",                   // 00h #DE
    "debug",                          // 01h #DB: single step, breakpoints
    "NMI",                            // 02h
    "breakpoint",                     // 03h #BP
    "overflow",                       // 04h #OF
    "BOUND range exceeded",           // 05h #BR
    "invalid opcode",                 // 06h #UD
    "no coprocessor",                 // 07h #NM
    "double fault",                   // 08h #DF
    "coprocessor segment overrun",    // 09h (386 only)
    "invalid TSS",                    // 0Ah #TS
    "segment not present",            // 0Bh #NP
    "stack fault",                    // 0Ch #SS
    "general protection",             // 0Dh #GP
    "page fault",                     // 0Eh #PF
    "reserved",                       // 0Fh
    "coprocessor error",              // 10h #MF
    "alignment check",                // 11h #AC (486)
    "machine check",                  // 12h #MC (Pentium)
    "SIMD floating-point exception",  // 13h #XM
    "virtualization exception",       // 14h #VE
    "control protection",             // 15h #CP
    "reserved",                       // 16h
    "reserved",                       // 17h
    "reserved",                       // 18h
    "reserved",                       // 19h
    "reserved",                       // 1Ah
    "reserved",                       // 1Bh
    "hypervisor injection",           // 1Ch #HV
    "VMM communication",              // 1Dh #VC
    "security exception",             // 1Eh #SX
    "reserved",                       // 1Fh
};
inline constexpr uint32_t cpu_exception_vectors = std::size(cpu_exception_names);
static_assert(cpu_exception_vectors == 0x20);

inline const char* cpu_exception_name(uint32_t vector) {
    return vector < cpu_exception_vectors ? cpu_exception_names[vector] : "no CPU exception's vector";
}

}  // namespace pc98run
