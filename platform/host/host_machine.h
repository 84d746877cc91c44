// Inside the host backend: the machine the running program is on, and the
// two ways a run ends early. Not for the programs' code.
#pragma once

#include <stdint.h>

#include <string>

#include "sim/machine.h"

namespace host::detail {

// The machine of the run in progress; a platform call outside any run is a
// test's mistake and stops the process with a message.
sim::Machine& machine();
void set_machine(sim::Machine* machine);
sim::Machine* current_machine_or_null();

// Thrown by dos_exit through the program's frames to run_program.
struct ProgramExit {
    uint8_t code;
};

// The run cannot go on (no key left, a service nobody serves).
struct RunBroken {
    std::string reason;
};

// An INT call the way a CPU emulator would make it; a service that is not
// handled breaks the run.
void call_interrupt(uint8_t vector, sim::Registers& regs);

}  // namespace host::detail
