// The pictures of a run's report, each one inline SVG: the chip map, a bus
// cycle as a waveform, and a strip of the run's time. They draw; what to
// draw is decided in report_map.* and report_cycles.*.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc98run/report_cycles.h"
#include "pc98run/report_map.h"
#include "pc98run/report_recorder.h"

namespace pc98run {

// Text made safe inside an element or an attribute.
std::string escaped(std::string_view text);

// The map: one cell per ChipMap cell, 256 to a row, in four colours: a
// path for each state, of the CSS class state_class() names. In its own
// units a cell is 1 by 1 at (column, row).
std::string map_svg(const ChipMap& map);

// `cycle` as A, D (card and chip), CE#, OE# and WE# over its time; each
// limit the chip measured in it, once: the first time it was measured, or
// for a warning's cycle the last.
std::string cycle_svg(const PickedCycle& cycle, const std::vector<const sim::TimingLimit*>& limits, bool warning);

// The writing cycles and the interrupts from `from_ns` to `to_ns`.
std::string strip_svg(const std::vector<ActivitySpan>& activity, const std::vector<InterruptTaken>& interrupts,
                      sim::TimeNs from_ns, sim::TimeNs to_ns);

}  // namespace pc98run
