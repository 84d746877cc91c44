// The options that give a run the time of a real machine: the CPU profile,
// DOS under a memory manager, resident drivers' interrupts, the timing report.
//
//   --cpu NAME             a CPU profile (--list-cpus); default "ideal"
//   --v86                  DOS in virtual-8086 mode under a memory manager
//   --irq-load PERIOD:LENGTH   the CPU taken away for LENGTH every PERIOD
//   --irq-at TIME:LENGTH       once, at TIME
//   --timing-report        the margins as a table after the run
// Durations are a number and a unit: ns, us, ms or s ("10ms", "1.5us").
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/clock.h"
#include "sim/cpu_profile.h"
#include "sim/machine.h"

namespace pc98run {

struct TimingOptions {
    const sim::CpuProfile* cpu = &sim::ideal_cpu_profile();
    bool v86 = false;
    std::vector<sim::InterruptLoad> interrupts;
    bool report = false;

    // The ideal clock: no profile, no memory manager, no interrupts.
    bool ideal() const { return cpu == &sim::ideal_cpu_profile() && !v86 && interrupts.empty(); }
};

// The longest duration an option takes: an hour.
inline constexpr sim::TimeNs longest_duration_ns = sim::interrupt_period_max_ns;

// "10ms", "200us", "1.5ms", "600ns", "2s"; nullopt on anything else, 0
// and beyond longest_duration_ns included.
std::optional<sim::TimeNs> parse_duration(std::string_view text);
// A duration in the largest unit that takes it whole ("10us", "3600s"),
// and "10us to 3600s": as --help and the errors say them.
std::string whole_duration(sim::TimeNs ns);
std::string duration_range(sim::TimeNs low, sim::TimeNs high);

// Each takes one option's value; an empty string when it is good, else
// why not, for "bad value for --irq-load: ... (<why>)".
std::string take_cpu(TimingOptions& options, std::string_view name);
std::string take_irq_load(TimingOptions& options, std::string_view period_and_length);
std::string take_irq_at(TimingOptions& options, std::string_view time_and_length);
// What is wrong with the options together (the loads leave the CPU no
// time); empty when nothing.
std::string timing_options_problem(const TimingOptions& options);

// The config's times from the options; an explicit wait-port time (--wait-ns)
// wins over the profile's.
void apply_timing_options(const TimingOptions& options, std::optional<uint32_t> wait_ns, sim::MachineConfig& config);

// "486-25, real mode" or "486-25, virtual-8086 mode, interrupts 10ms:200us".
std::string describe_timing(const TimingOptions& options);

// --list-cpus: one line a profile.
std::string cpu_list_text();

}  // namespace pc98run
