#include "sim/clock.h"

#include <stdexcept>

#include "sim/machine_config.h"

namespace sim {

std::string interrupt_loads_problem(const std::vector<InterruptLoad>& loads) {
    // The share of the CPU the periodic loads take, in millionths.
    constexpr uint64_t whole = interrupt_share_whole;
    uint64_t share = 0;
    for (const InterruptLoad& load : loads) {
        if (load.length_ns == 0) return "an interrupt of no length";
        if (load.period_ns == 0) continue;
        if (load.length_ns >= load.period_ns)
            return "an interrupt of " + format_duration(load.length_ns) + " every " + format_duration(load.period_ns) +
                   " leaves the CPU no time";
        share += (load.length_ns * whole + load.period_ns - 1) / load.period_ns;
    }
    if (share >= whole) return "the interrupt loads together leave the CPU no time";
    if (share > interrupt_share_max) return "the interrupt loads together take more than 99% of the CPU";
    return "";
}

Clock::Clock(const MachineConfig& config)
    : wait_ps_(uint64_t{config.wait_write_ns} * ps_per_ns),
      card_write_ps_(uint64_t{config.register_access_ns} * ps_per_ns),
      card_read_ps_(uint64_t{config.register_access_ns + config.register_read_extra_ns} * ps_per_ns),
      instruction_ps_(config.instruction_ps) {
    if (const std::string problem = interrupt_loads_problem(config.interrupts); !problem.empty())
        throw std::invalid_argument(problem);
    for (const InterruptLoad& load : config.interrupts) loads_.push_back({load, load.first_ns * ps_per_ns});
    find_next_interrupt();
}

void Clock::count_instructions(const uint64_t* counter) {
    stopped_count_ = *instructions_;
    instructions_ = counter ? counter : &stopped_count_;
}

void Clock::find_next_interrupt() {
    next_interrupt_ps_ = no_interrupt;
    for (const PendingLoad& p : loads_) {
        if (p.next_ps < next_interrupt_ps_) next_interrupt_ps_ = p.next_ps;
    }
}

void Clock::take_interrupts() {
    // Each one taken moves the clock on, and may bring the next one due.
    while (now_ps() >= next_interrupt_ps_) {
        for (PendingLoad& p : loads_) {
            if (p.next_ps != next_interrupt_ps_) continue;
            const uint64_t length_ps = p.load.length_ns * ps_per_ns;
            if (on_interrupt) on_interrupt(now(), p.load.length_ns);
            fixed_ps_ += length_ps;
            interrupt_ps_ += length_ps;
            ++interrupts_taken_;
            p.next_ps = p.load.period_ns ? p.next_ps + p.load.period_ns * ps_per_ns : no_interrupt;
            break;
        }
        find_next_interrupt();
    }
}

}  // namespace sim
