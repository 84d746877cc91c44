// The virtual PC-98's clock.
//
//   machine time = wait-port writes x wait_write_ns
//                + card register accesses x register_access_ns (reads more)
//                + every other instruction x instruction_ps
//                + the interrupts' lengths
//
// A wait-port write lasts its whole OUT: the port stretches the bus cycle to
// a fixed length, whatever the CPU. A card register access lasts its IN or
// OUT: the CPU's clocks and the PCI I/O cycle. So those instructions take
// their own time instead of an instruction's. The CPU emulator counts the
// instructions (count_instructions); the host build runs the programs
// natively and counts none, so there the waits and accesses alone take time.
// With no instruction or access time (the default) only the wait port takes
// time: the ideal clock.
//
// Interrupts take the CPU away between two instructions: the emulator asks
// before each one (take_due_interrupts), and a run of wait-port writes done
// at once takes those that fall due within it (where inside the run makes
// no difference: nothing else happens there).
//
// Time is kept in picoseconds: an instruction of a 133 MHz CPU is about 15 ns,
// not a whole number of them.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/machine_config.h"
#include "sim/timing_limits.h"

namespace sim {

// The ranges a run stays within, and why the picosecond clock cannot wrap
// in it. The longest step of one instruction is a wait-port write of at
// most wait_write_max_ns (a CPU profile's instruction and card access are
// shorter), and a run has at most instructions_max of them: 1e10 x 1e7 ps
// = 1e17 ps. The periodic interrupts take at most interrupt_share_max of
// the CPU, which stretches that by at most 100 times, to 1e19 ps; each
// one-off lasts at most interrupt_length_max_ns, and a command line holds
// far fewer than the 8e6 of them that would take the rest of 2^64 ps.
inline constexpr uint32_t wait_write_min_ns = 10;
inline constexpr uint32_t wait_write_max_ns = 10'000;
inline constexpr uint64_t instructions_max = 10'000'000'000;
inline constexpr TimeNs interrupt_period_min_ns = 10'000;  // a 100 kHz interrupt
inline constexpr TimeNs interrupt_period_max_ns = 3'600'000'000'000;
inline constexpr TimeNs interrupt_length_min_ns = 1'000;
inline constexpr TimeNs interrupt_length_max_ns = 1'000'000'000;
inline constexpr uint64_t interrupt_share_whole = 1'000'000;  // millionths of the CPU
inline constexpr uint64_t interrupt_share_max = 990'000;      // 99%
static_assert(instructions_max * (uint64_t{wait_write_max_ns} * 1'000) <=
                  UINT64_MAX / (interrupt_share_whole / (interrupt_share_whole - interrupt_share_max)),
              "a run within the limits could wrap the clock");

// Empty when the loads leave the CPU at least 1% of its time; else why not.
std::string interrupt_loads_problem(const std::vector<InterruptLoad>& loads);

class Clock {
public:
    static constexpr uint64_t ps_per_ns = 1'000;

    // Throws std::invalid_argument when interrupt_loads_problem() has one.
    explicit Clock(const MachineConfig& config);
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    TimeNs now() const { return now_ps() / ps_per_ns; }

    // The CPU emulator's count of instructions started, read live until
    // called with null (the count so far is kept).
    void count_instructions(const uint64_t* counter);

    // `count` writes to the wait port, each its own instruction (an OUT, or
    // an iteration of a REP OUTSB); interrupts due within them are taken.
    void wait_writes(uint64_t count) {
        own_time_instructions_ += count;
        wait_writes_ += count;
        fixed_ps_ += count * wait_ps_;
        take_due_interrupts();
    }
    // The instruction under way is a card register access: it takes the
    // access's time, which passes by card_access_done().
    void card_access_begins() { ++own_time_instructions_; }
    void card_access_done(bool read) { fixed_ps_ += read ? card_read_ps_ : card_write_ps_; }

    bool has_interrupts() const { return !loads_.empty(); }
    // Takes every interrupt whose time has come, earliest first.
    void take_due_interrupts() {
        if (next_interrupt_ps_ != no_interrupt && now_ps() >= next_interrupt_ps_) take_interrupts();
    }

    uint64_t interrupts_taken() const { return interrupts_taken_; }
    // Told of each interrupt as it is taken: when it began and how long it
    // took the CPU away (a run's report draws them).
    std::function<void(TimeNs start_ns, TimeNs length_ns)> on_interrupt;
    TimeNs interrupt_ns() const { return interrupt_ps_ / ps_per_ns; }
    // The time of the wait-port writes alone: the physical floor of a run.
    TimeNs wait_floor_ns() const { return wait_writes_ * wait_ps_ / ps_per_ns; }

private:
    struct PendingLoad {
        InterruptLoad load;
        uint64_t next_ps;
    };

    static constexpr uint64_t no_interrupt = UINT64_MAX;

    uint64_t now_ps() const {
        const uint64_t counted = *instructions_;
        const uint64_t plain = counted > own_time_instructions_ ? counted - own_time_instructions_ : 0;
        return fixed_ps_ + plain * instruction_ps_;
    }
    void take_interrupts();
    void find_next_interrupt();

    const uint64_t wait_ps_;
    const uint64_t card_write_ps_;
    const uint64_t card_read_ps_;
    const uint64_t instruction_ps_;

    uint64_t fixed_ps_ = 0;  // waits, accesses, interrupts
    uint64_t stopped_count_ = 0;
    const uint64_t* instructions_ = &stopped_count_;
    uint64_t own_time_instructions_ = 0;
    uint64_t wait_writes_ = 0;

    std::vector<PendingLoad> loads_;
    uint64_t next_interrupt_ps_ = no_interrupt;
    uint64_t interrupts_taken_ = 0;
    uint64_t interrupt_ps_ = 0;
};

}  // namespace sim
