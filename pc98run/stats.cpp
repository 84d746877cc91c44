#include "pc98run/stats.h"

#include <stdio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "pc98run/timing_report.h"
#include "sim/socket.h"
#include "sim/timing_limits.h"

namespace pc98run {

namespace {

constexpr double ms_per_second = 1000.0;

std::string line(const std::string& name, const std::string& value) { return name + " " + value + "\n"; }
std::string line(const std::string& name, uint64_t value) { return line(name, std::to_string(value)); }
std::string line(const std::string& name, double value, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return line(name, std::string(text));
}

}  // namespace

std::string kind_stat_name(const std::string& kind) {
    std::string name = "chip_warnings_" + kind;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::string stats_text(sim::Machine& machine, const sim::ChipModel& chip, const ComRunResult& result, double wall_ms) {
    const sim::RunStats& s = machine.stats();
    const double per_wait =
        s.wait_writes ? static_cast<double>(result.instructions) / static_cast<double>(s.wait_writes) : 0.0;
    const double waits_per_second = wall_ms > 0 ? static_cast<double>(s.wait_writes) * ms_per_second / wall_ms : 0.0;

    std::string text;
    text += line("instructions", result.instructions);
    text += line("port_writes", s.port_writes);
    text += line("port_reads", s.port_reads);
    text += line("wait_writes", s.wait_writes);
    text += line("virtual_us", static_cast<double>(machine.now()) / static_cast<double>(sim::ns_per_us), 3);
    text += line("wait_floor_us",
                 static_cast<double>(machine.clock().wait_floor_ns()) / static_cast<double>(sim::ns_per_us), 3);
    text += line("wall_ms", wall_ms, 3);
    text += line("instructions_per_wait_write", per_wait, 3);
    text += line("wait_writes_per_second", waits_per_second, 0);
    const sim::ChipReport& report = chip.report();
    text += line("chip_warnings", report.warnings.total());
    for (const auto& [kind, n] : report.warnings.counts()) text += line(kind_stat_name(kind), n);
    for (const sim::ChipCounters::Counter& counter : report.counters)
        text += line(std::string(counter.name), counter.value);
    text += timing_stats_lines(machine, chip);
    return text;
}

}  // namespace pc98run
