// Machine time: waits, card accesses, instructions and interrupts, and the
// CPU profiles that set them.
#include <gtest/gtest.h>

#include <memory>

#include "sim/cpu_profile.h"
#include "sim/machine.h"
#include "sim/ports.h"
#include "sim/socket.h"
#include "tests/sim_hw/recording_chip.h"
#include "tests/support/test_machine.h"

namespace {

using sim::TimeNs;
using testing_support::control_hold;
using testing_support::control_idle;
using testing_support::control_read;
using testing_support::control_read_oe;
using testing_support::register_word;
using testing_support::wait_port;

constexpr uint16_t flash_register = testing_support::default_io_base | testing_support::flash_register_offset;
constexpr uint16_t data_lines = testing_support::default_io_base | testing_support::flash_data_offset;

sim::MachineConfig one_card() {
    sim::MachineConfig config;
    config.pci_functions = {testing_support::realtek_card};
    return config;
}

// A machine whose clock reads `instructions` as the CPU emulator's count.
struct Rig {
    explicit Rig(const sim::MachineConfig& config) : machine(config) {
        auto recorder = std::make_unique<test::RecordingChip>();
        chip = recorder.get();
        machine.socket().set_chip(std::move(recorder));
        machine.clock().count_instructions(&instructions);
    }
    // One instruction: an OUT to `port` (the wait port or a card register).
    void out(uint16_t port, int size, uint32_t value) {
        ++instructions;
        machine.port_out(port, size, value);
    }
    void in(uint16_t port, int size) {
        ++instructions;
        machine.port_in(port, size);
    }
    void other(uint64_t n) { instructions += n; }
    // What the emulator does before each instruction.
    void boundary() { machine.clock().take_due_interrupts(); }

    uint64_t instructions = 0;
    sim::Machine machine;
    test::RecordingChip* chip = nullptr;
};

TEST(Clock, the_ideal_clock_counts_only_the_wait_port) {
    Rig rig(one_card());
    rig.other(1000);
    rig.out(flash_register, 4, register_word(control_read, 0x1234, 0));
    rig.in(data_lines, 1);
    for (int i = 0; i < 3; ++i) rig.out(wait_port, 1, 0);
    rig.other(50);
    EXPECT_EQ(rig.machine.now(), 3 * 600u);
    EXPECT_EQ(rig.chip->events.at(0).at, 0u);
    EXPECT_EQ(rig.machine.clock().wait_floor_ns(), 3 * 600u);
}

TEST(Clock, a_profile_times_every_instruction_and_the_access_takes_effect_as_it_starts) {
    sim::MachineConfig config = one_card();
    const sim::CpuProfile& p = *sim::find_cpu_profile("486-25");
    sim::apply_cpu_profile(config, p, false);
    Rig rig(config);
    const TimeNs instruction_ns = p.instruction_ps / 1000;

    rig.other(5);
    rig.out(flash_register, 4, register_word(control_read, 0x1234, 0));  // after five instructions
    rig.other(2);
    rig.out(wait_port, 1, 0);
    rig.out(wait_port, 1, 0);
    rig.machine.ports().wait_writes(10);  // a REP OUTSB done at once: ten writes...
    rig.other(11);                        // ...of eleven instructions, one of them the last pass
    rig.in(data_lines, 1);
    rig.out(flash_register, 4, register_word(control_hold, 0x1234, 0));
    rig.out(0x0080, 1, 0);  // no card register: an instruction like any other

    const TimeNs write_ns = p.card_write_ns;
    const TimeNs read_ns = p.card_read_ns;
    ASSERT_EQ(rig.chip->events.size(), 2u);
    EXPECT_EQ(rig.chip->events[0].at, 5 * instruction_ns);
    const TimeNs second = 5 * instruction_ns + write_ns + 2 * instruction_ns + 12 * 600 + 1 * instruction_ns + read_ns;
    EXPECT_EQ(rig.chip->events[1].at, second);
    EXPECT_EQ(rig.machine.now(), second + write_ns + instruction_ns);
    EXPECT_EQ(rig.machine.clock().wait_floor_ns(), 12 * 600u);
}

TEST(Clock, virtual_8086_mode_slows_the_wait_port_and_every_in_and_out) {
    const struct {
        const char* cpu;
        bool v86;
        uint32_t wait_ns;
        uint32_t write_ns;
        uint32_t read_ns;
        uint32_t instruction_ps;
    } cases[] = {
        {"ideal", false, 600, 0, 0, 0},
        {"ideal", true, 1780, 0, 0, 0},
        {"486-25", false, 600, 800, 880, 120'000},
        {"486-25", true, 1740, 1320, 1400, 120'000},
        {"pentium-133", true, 1750, 360, 440, 15'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpu << (c.v86 ? " v86" : ""));
        sim::MachineConfig config = one_card();
        sim::apply_cpu_profile(config, *sim::find_cpu_profile(c.cpu), c.v86);
        EXPECT_EQ(config.wait_write_ns, c.wait_ns);
        EXPECT_EQ(config.instruction_ps, c.instruction_ps);
        Rig rig(config);
        rig.out(flash_register, 4, register_word(control_idle, 0, 0));
        EXPECT_EQ(rig.machine.now(), c.write_ns);
        rig.in(flash_register, 4);
        rig.out(wait_port, 1, 0);
        EXPECT_EQ(rig.machine.now(), c.write_ns + c.read_ns + c.wait_ns);
    }
    EXPECT_EQ(sim::find_cpu_profile("486"), nullptr);
    EXPECT_STREQ(sim::slowest_cpu_profile().name, "486-25");
    EXPECT_STREQ(sim::fastest_cpu_profile().name, "pentium-133");
}

TEST(Clock, interrupts_are_taken_between_instructions_once_due) {
    sim::MachineConfig config = one_card();
    config.interrupts = {{10'000, 0, 3'000}};  // once, at 10 us, for 3 us
    Rig rig(config);
    for (int i = 0; i < 16; ++i) {
        rig.boundary();
        rig.out(wait_port, 1, 0);
    }
    EXPECT_EQ(rig.machine.clock().interrupts_taken(), 0u) << "9.6 us: not yet";
    rig.boundary();
    rig.out(wait_port, 1, 0);
    rig.boundary();
    EXPECT_EQ(rig.machine.clock().interrupts_taken(), 1u);
    EXPECT_EQ(rig.machine.now(), 17 * 600u + 3'000u) << "taken at 10.2 us, after the write under way";
    rig.out(flash_register, 4, register_word(control_read, 0x1234, 0));
    EXPECT_EQ(rig.chip->events.back().at, 17 * 600u + 3'000u);
    rig.boundary();
    EXPECT_EQ(rig.machine.clock().interrupt_ns(), 3'000u) << "a one-off is taken once";
}

TEST(Clock, a_wait_run_takes_every_interrupt_due_within_it) {
    sim::MachineConfig config = one_card();
    // Every 10 ms for 200 us, and every 8.3 ms for 50 us.
    config.interrupts = {{10'000'000, 10'000'000, 200'000}, {8'300'000, 8'300'000, 50'000}};
    Rig rig(config);
    rig.machine.ports().wait_writes(100'000);  // 60 ms
    // 60 ms of waits plus what the interrupts took: 6 and 7 of them, which
    // push the end past the 7th and the 8th of the second load.
    const sim::Clock& clock = rig.machine.clock();
    EXPECT_EQ(clock.interrupts_taken(), 6u + 7u);
    EXPECT_EQ(clock.interrupt_ns(), 6 * 200'000u + 7 * 50'000u);
    EXPECT_EQ(rig.machine.now(), 60'000'000u + clock.interrupt_ns());
    EXPECT_EQ(clock.wait_floor_ns(), 60'000'000u);
}

// The longest run the options allow: every instruction a wait-port write of
// the longest time, under interrupts that take 99% of the CPU. The clock
// holds it without wrapping (2^64 ps is 1.8e19).
TEST(Clock, the_longest_run_within_the_limits_does_not_wrap) {
    sim::MachineConfig config = one_card();
    config.wait_write_ns = sim::wait_write_max_ns;
    const sim::TimeNs period_ns = 1'010'101'011;  // 1 s of it: just 99%
    config.interrupts = {{period_ns, period_ns, sim::interrupt_length_max_ns}};
    ASSERT_EQ(sim::interrupt_loads_problem(config.interrupts), "");
    Rig rig(config);
    rig.machine.ports().wait_writes(sim::instructions_max);
    const sim::Clock& clock = rig.machine.clock();
    const sim::TimeNs floor_ns = sim::instructions_max * sim::wait_write_max_ns;  // 1e14 ns
    EXPECT_EQ(clock.wait_floor_ns(), floor_ns);
    // The interrupts took 99 times the waits' time, give or take one.
    EXPECT_GE(rig.machine.now(), 99 * floor_ns);
    EXPECT_LE(rig.machine.now(), 100 * floor_ns + period_ns);
    EXPECT_EQ(rig.machine.now(), floor_ns + clock.interrupt_ns());
}

TEST(Clock, interrupt_loads_that_leave_the_cpu_no_time_are_refused) {
    const struct {
        std::vector<sim::InterruptLoad> loads;
        const char* problem;  // empty: fine
    } cases[] = {
        {{{1'000, 1'000, 990}}, ""},
        {{{1'000, 1'000, 991}}, "the interrupt loads together take more than 99% of the CPU"},
        {{{1'000, 1'000, 1'000}}, "an interrupt of 1us every 1us leaves the CPU no time"},
        {{{5, 0, 0}}, "an interrupt of no length"},
        {{{1'000, 1'000, 500}, {1'000, 2'000, 1'000}}, "the interrupt loads together leave the CPU no time"},
        {{{1'000, 1'000, 500}, {0, 0, 50'000'000}}, ""},  // a one-off takes no share
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::interrupt_loads_problem(c.loads), c.problem);
        sim::MachineConfig config;
        config.interrupts = c.loads;
        if (*c.problem) {
            EXPECT_THROW(sim::Machine{config}, std::invalid_argument);
        }
    }
}

}  // namespace
