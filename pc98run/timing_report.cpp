#include "pc98run/timing_report.h"

#include <stdio.h>

#include "sim/timing_limits.h"

namespace pc98run {

namespace {

std::string in(sim::TimeNs ns, sim::TimeNs unit_ns) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", static_cast<double>(ns) / static_cast<double>(unit_ns));
    return text;
}

std::string bound(const sim::TimingRecord::Margin& m) {
    std::string text = m.is_max ? "<=" : ">=";
    return text += sim::format_duration(m.bound_ns);
}

}  // namespace

std::string timing_stats_lines(sim::Machine& machine, const sim::ChipModel& chip) {
    const sim::Clock& clock = machine.clock();
    std::string text;
    text += "interrupts " + std::to_string(clock.interrupts_taken()) + "\n";
    text += "interrupt_us " + in(clock.interrupt_ns(), sim::ns_per_us) + "\n";
    for (const sim::TimingRecord::Margin& m : chip.report().timing.margins()) {
        text += "margin " + std::string(m.limit->name) + " " + bound(m) + " worst " + sim::format_duration(m.worst_ns) +
                " spare " + sim::format_signed_duration(m.spare_ns) + (m.design_given ? " design" : "") + "\n";
    }
    return text;
}

std::vector<std::string> timing_report(sim::Machine& machine, const sim::ChipModel& chip, std::string_view clock_name) {
    const sim::Clock& clock = machine.clock();
    const sim::TimeNs now = machine.now();
    const sim::TimeNs floor = clock.wait_floor_ns();
    std::vector<std::string> rows;
    char row[256];
    rows.push_back("timing of " + chip.name() + " on " + std::string(clock_name) + ":");
    snprintf(row, sizeof row, "  %-5s %-34s %-9s %-12s %-13s %s", "limit", "what", "bound", "worst", "spare", "checks");
    rows.push_back(row);
    const std::vector<sim::TimingRecord::Margin> margins = chip.report().timing.margins();
    if (margins.empty()) rows.push_back("  (no timing limit exercised)");
    for (const sim::TimingRecord::Margin& m : margins) {
        const std::string name(m.limit->name), what(m.limit->what);
        std::string spare = m.spare_ns >= 0 ? "+" : "";
        spare += sim::format_signed_duration(m.spare_ns);
        snprintf(row, sizeof row, "  %-5s %-34s %-9s %-12s %-13s %llu%s", name.c_str(), what.c_str(), bound(m).c_str(),
                 sim::format_duration(m.worst_ns).c_str(), spare.c_str(), static_cast<unsigned long long>(m.checks),
                 m.design_given ? "  by design, noted" : "");
        rows.push_back(row);
    }
    // Intervals a model names with no datasheet figure to judge them by.
    for (const sim::TimingRecord::Seen& s : chip.report().timing.seen()) {
        if (s.limit->has_min() || s.limit->has_max()) continue;
        const std::string name(s.limit->name), what(s.limit->what), longest = sim::format_duration(s.longest_ns);
        snprintf(row, sizeof row, "  %-5s %-34s %-9s %-12s %-13s %llu  %s", name.c_str(), what.c_str(), "none",
                 sim::format_duration(s.shortest_ns).c_str(), ("to " + longest).c_str(),
                 static_cast<unsigned long long>(s.checks), std::string(s.limit->follows).c_str());
        rows.push_back(row);
    }
    snprintf(row, sizeof row, "  virtual time %s ms, wait-port floor %s ms (%.3f times)",
             in(now, sim::ns_per_ms).c_str(), in(floor, sim::ns_per_ms).c_str(),
             floor ? static_cast<double>(now) / static_cast<double>(floor) : 0.0);
    rows.push_back(row);
    // The card lets go of D0-D7 while OE# is active (SocketLines::card_drives_data),
    // so card and chip never drive the data lines together.
    snprintf(row, sizeof row, "  interrupts %llu (%s ms)", static_cast<unsigned long long>(clock.interrupts_taken()),
             in(clock.interrupt_ns(), sim::ns_per_ms).c_str());
    rows.push_back(row);
    return rows;
}

std::vector<std::string> timing_notes(const sim::ChipModel& chip) {
    return chip.report().timing.design_notes(chip.name());
}

}  // namespace pc98run
