// CPU profiles: the time a real PCI PC-9821 takes for what the programs do.
//
// A profile gives the average time of an instruction of the programs' kind
// (register moves, compares, jumps and LOOP in 16-bit code with 32-bit
// operand prefixes), the time of an IN or OUT to a card register (the CPU's
// clocks for the instruction and the PCI I/O cycle, which the CPU waits
// for), and the wait port's time in real mode and under a memory manager
// that runs DOS in virtual-8086 mode. Where each figure comes from is in
// cpu_profile.cpp, beside it.
//
// The profiles time the instructions the CPU emulator counts: they apply to
// pc98run's runs of the .COM files. The host build runs the programs
// natively and counts no instructions.
#pragma once

#include <stdint.h>

#include <string_view>
#include <vector>

#include "sim/machine_config.h"

namespace sim {

struct CpuProfile {
    const char* name;            // as --cpu takes it: "486-25"
    const char* description;     // one line for --list-cpus
    CpuModel cpu;                // its instruction set
    uint32_t instruction_ps;     // an average instruction other than IN and OUT
    uint32_t card_write_ns;      // OUT to a card register, real mode
    uint32_t card_read_ns;       // IN from a card register, real mode
    uint32_t wait_write_ns;      // one write to port 5Fh, real mode
    uint32_t v86_wait_write_ns;  // the same under a memory manager
    uint32_t v86_io_extra_ns;    // what an IN or OUT costs the CPU more there
};

// The ideal clock first (the default), then the machines from the slowest.
const std::vector<CpuProfile>& cpu_profiles();
const CpuProfile& ideal_cpu_profile();
const CpuProfile& slowest_cpu_profile();
const CpuProfile& fastest_cpu_profile();
// Null when no profile has that name.
const CpuProfile* find_cpu_profile(std::string_view name);

// "386", "486", "Pentium", "later CPU".
const char* cpu_model_name(CpuModel cpu);

// Sets the config's instruction set, instruction, card access and wait-port
// times from `profile`, in real mode or, with `v86`, under a memory manager.
void apply_cpu_profile(MachineConfig& config, const CpuProfile& profile, bool v86);

}  // namespace sim
