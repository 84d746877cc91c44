#include "pc98run/timing_options.h"

#include <stdio.h>

#include <charconv>

#include "sim/clock.h"

namespace pc98run {

namespace {

struct Unit {
    std::string_view name;
    double ns;
};
constexpr Unit units[] = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};

// "PERIOD:LENGTH" into its two durations, or why not.
std::string two_durations(std::string_view text, sim::TimeNs& first, sim::TimeNs& second) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return "wants two durations with a colon between, such as 10ms:200us";
    const auto a = parse_duration(text.substr(0, colon));
    const auto b = parse_duration(text.substr(colon + 1));
    if (!a || !b) return "a duration is a number and ns, us, ms or s, at most an hour";
    if (*b < sim::interrupt_length_min_ns || *b > sim::interrupt_length_max_ns)
        return "an interrupt lasts " + duration_range(sim::interrupt_length_min_ns, sim::interrupt_length_max_ns);
    first = *a;
    second = *b;
    return "";
}

}  // namespace

std::optional<sim::TimeNs> parse_duration(std::string_view text) {
    const size_t split = text.find_first_not_of("0123456789.");
    if (split == 0 || split == std::string_view::npos) return std::nullopt;
    const std::string_view number = text.substr(0, split);
    for (const Unit& unit : units) {
        if (text.substr(split) != unit.name) continue;
        double value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
        const double ns = value * unit.ns;
        if (ns > static_cast<double>(longest_duration_ns)) return std::nullopt;
        return static_cast<sim::TimeNs>(ns + 0.5);
    }
    return std::nullopt;
}

std::string whole_duration(sim::TimeNs ns) {
    for (size_t i = std::size(units); i-- > 0;) {
        const auto unit_ns = static_cast<sim::TimeNs>(units[i].ns);
        if (i == 0 || ns % unit_ns == 0) return std::to_string(ns / unit_ns) + std::string(units[i].name);
    }
    return "";
}

std::string duration_range(sim::TimeNs low, sim::TimeNs high) {
    return whole_duration(low) + " to " + whole_duration(high);
}

std::string take_cpu(TimingOptions& options, std::string_view name) {
    const sim::CpuProfile* profile = sim::find_cpu_profile(name);
    if (!profile) return "no CPU profile of that name (see --list-cpus)";
    options.cpu = profile;
    return "";
}

std::string take_irq_load(TimingOptions& options, std::string_view value) {
    sim::TimeNs period = 0, length = 0;
    if (std::string why = two_durations(value, period, length); !why.empty()) return why;
    if (period < sim::interrupt_period_min_ns)
        return "the period is " + duration_range(sim::interrupt_period_min_ns, sim::interrupt_period_max_ns);
    if (length >= period) return "the interrupt must be shorter than its period";
    options.interrupts.push_back(sim::InterruptLoad{period, period, length});
    return "";
}

std::string take_irq_at(TimingOptions& options, std::string_view value) {
    sim::TimeNs at = 0, length = 0;
    if (std::string why = two_durations(value, at, length); !why.empty()) return why;
    options.interrupts.push_back(sim::InterruptLoad{at, 0, length});
    return "";
}

std::string timing_options_problem(const TimingOptions& options) {
    return sim::interrupt_loads_problem(options.interrupts);
}

void apply_timing_options(const TimingOptions& options, std::optional<uint32_t> wait_ns, sim::MachineConfig& config) {
    sim::apply_cpu_profile(config, *options.cpu, options.v86);
    if (wait_ns) config.wait_write_ns = *wait_ns;
    config.interrupts = options.interrupts;
}

std::string describe_timing(const TimingOptions& options) {
    std::string text = std::string(options.cpu->name) + (options.v86 ? ", virtual-8086 mode" : ", real mode");
    for (size_t i = 0; i < options.interrupts.size(); ++i) {
        const sim::InterruptLoad& load = options.interrupts[i];
        text += i == 0 ? ", interrupts " : " ";
        if (!load.period_ns) text += "at ";
        text += sim::format_duration(load.period_ns ? load.period_ns : load.first_ns);
        text += ':';
        text += sim::format_duration(load.length_ns);
    }
    return text;
}

std::string cpu_list_text() {
    std::string text;
    for (const sim::CpuProfile& p : sim::cpu_profiles()) {
        char line[200];
        snprintf(line, sizeof line, "%-12s %s; a %s's instructions; wait port %.2f us, %.2f us with --v86\n", p.name,
                 p.description, sim::cpu_model_name(p.cpu), p.wait_write_ns / 1000.0, p.v86_wait_write_ns / 1000.0);
        text += line;
    }
    return text;
}

}  // namespace pc98run
