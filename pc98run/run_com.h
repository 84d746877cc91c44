// Running a .COM on the virtual PC-98 under the Unicorn CPU emulator.
//
// The CPU executes the program's real-mode code; every INT, IN and OUT it
// meets is served by the Machine. The run ends when the program exits
// (INT 21h 4Ch, or INT 20h), or breaks off with a reason: a fault, HLT, an
// interrupt or DOS function nobody serves, no key left, the instruction
// limit. A broken-off run never takes the host process with it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pc98run/options.h"
#include "sim/broken_run.h"
#include "sim/machine.h"

namespace pc98run {

using sim::broken_run_exit_code;
using sim::no_key_error;

struct RunLimits {
    uint64_t max_instructions = default_max_instructions;
    uint32_t max_seconds = 0;  // of wall time, from the program's start; 0: no bound
    // Every instruction through the instruction hook, as under an interrupt
    // load, rather than counting whole blocks: the same run, slower, for
    // checking the one against the other.
    bool count_each_instruction = false;
};

struct ComRunResult {
    int exit_code = 0;          // the program's; broken_run_exit_code when the run broke off
    std::string error;          // why the run broke off; empty when the program exited
    uint64_t instructions = 0;  // instructions started, a faulting one included
};

// Loads `com_image` with a PSP built from `args` (Machine::load_program),
// gives it the registers DOS gives a .COM, and runs it to its end.
ComRunResult run_com(sim::Machine& machine, const std::vector<uint8_t>& com_image, const std::vector<std::string>& args,
                     const RunLimits& limits);

}  // namespace pc98run
