// A run's machine time and its chip's datasheet margins, as --stats lines,
// as the --timing-report table, and as the notes that end a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/chip_model.h"
#include "sim/machine.h"

namespace pc98run {

// interrupts, interrupt_us, then one line for each bound of each limit the run exercised:
//   margin tBLC <=150us worst 1.9us spare 148.1us
//   margin tPW <=105us worst 1.3214ms spare -1.2164ms design
// ("design": the datasheet figure missed by design, noted, not warned).
std::string timing_stats_lines(sim::Machine& machine, const sim::ChipModel& chip);

// The same margins as a table, one row a line, then the intervals a model
// names with no datasheet figure (bound "none", shortest and longest), with
// the run's time against its floor; `clock` says which machine time the run had ("486-25, real mode").
std::vector<std::string> timing_report(sim::Machine& machine, const sim::ChipModel& chip, std::string_view clock);

// Each design-given difference of the run, once: "27c64: tPW ...".
std::vector<std::string> timing_notes(const sim::ChipModel& chip);

}  // namespace pc98run
