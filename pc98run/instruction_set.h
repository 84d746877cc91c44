// Which CPU has which instruction: the one table pc98run judges a guest's
// code by. The CPU emulator knows the instructions of CPUs far later than
// the 386; under a CPU of the profile, one that CPU lacks raises invalid
// opcode, as it would on the machine.
#pragma once

#include "pc98run/real_mode_decode.h"
#include "sim/machine_config.h"

namespace pc98run {

struct InstructionOrigin {
    sim::CpuModel first;  // the oldest CPU of the line that has it
    const char* name;     // "BSWAP"; null for an instruction of the 386
};

// The CPU that brought the instruction: the 386 for every instruction it
// has (and for what is invalid on every CPU, which the emulator faults on
// itself).
InstructionOrigin instruction_origin(const RealModeInstruction& insn);

}  // namespace pc98run
