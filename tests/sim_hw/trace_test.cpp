// The port trace's format, its merging of wait-port writes, and the clock
// and counts that the ports keep.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/machine.h"
#include "sim/ports.h"
#include "sim/socket.h"
#include "sim/trace.h"
#include "tests/sim_hw/one_card.h"
#include "tests/sim_hw/recording_chip.h"
#include "tests/support/test_machine.h"

namespace {

using sim::Machine;
using sim::MachineConfig;
using test::flash_data;
using test::flash_register;
using test::one_card;
using testing_support::wait_port;

void waits(Machine& machine, int n) {
    for (int i = 0; i < n; ++i) machine.port_out(wait_port, 1, static_cast<uint32_t>(i));
}

TEST(Trace, one_line_per_access_and_one_line_per_wait_run) {
    Machine machine(one_card());
    std::ostringstream text;
    machine.trace().set_sink(&text);
    machine.trace().comment("card 10EC:8139 at E000h");

    waits(machine, 3);
    machine.port_out(flash_register, 4, 0x00061234);
    machine.ports().wait_writes(1);  // the fast path joins single writes
    waits(machine, 1);
    machine.ports().wait_writes(22);
    machine.port_in(flash_data, 1);
    machine.ports().wait_writes(0);  // nothing at all: no line, no split
    machine.port_in(flash_register, 4);
    waits(machine, 1);
    machine.port_out(flash_register, 2, 0xabcd);  // splits the run
    waits(machine, 2);
    machine.trace().comment("end of step\nsecond line\n");  // keeps its place, so it splits too
    waits(machine, 1);
    machine.port_out(0x0080, 1, 0x7);
    machine.port_in(0x0080, 2);
    machine.port_out(0x0080, 4, 0xFEDCBA98);
    machine.ports().wait_writes(4'400'000);
    machine.trace().finish();
    machine.trace().finish();  // a second finish adds nothing

    EXPECT_EQ(text.str(),
              "# pc98run trace 1\n"
              "# card 10EC:8139 at E000h\n"
              "wait 3\n"
              "out32 E0D4 00061234\n"
              "wait 24\n"
              "in8   E0D7 FF\n"
              "in32  E0D4 FF061234\n"
              "wait 1\n"
              "out16 E0D4 ABCD\n"
              "wait 2\n"
              "# end of step\n"
              "# second line\n"
              "wait 1\n"
              "out8  0080 07\n"
              "in16  0080 FFFF\n"
              "out32 0080 FEDCBA98\n"
              "wait 4400000\n");
}

TEST(Trace, switching_the_sink_hands_the_pending_run_to_the_old_one) {
    Machine machine(one_card());
    std::ostringstream first, second;
    machine.trace().set_sink(&first);
    waits(machine, 5);
    machine.trace().set_sink(nullptr);
    EXPECT_FALSE(machine.trace().enabled());
    waits(machine, 7);
    machine.port_out(flash_register, 4, 0x001E0000);  // not traced
    machine.trace().set_sink(&second);
    waits(machine, 2);
    machine.trace().finish();
    EXPECT_EQ(first.str(), "# pc98run trace 1\nwait 5\n");
    EXPECT_EQ(second.str(), "# pc98run trace 1\nwait 2\n");
    EXPECT_EQ(machine.stats().wait_writes, 14u);  // counted all the same
}

TEST(Ports, the_wait_port_is_the_clock_and_every_access_is_counted) {
    MachineConfig config = one_card();
    config.wait_write_ns = 600;
    config.register_access_ns = 40;
    Machine machine(config);
    auto chip = std::make_unique<test::RecordingChip>();
    test::RecordingChip* recorder = chip.get();
    machine.socket().set_chip(std::move(chip));

    waits(machine, 3);
    machine.port_out(flash_register, 4, 0x00061234);  // at 1800 ns, lasts 40
    machine.port_in(flash_data, 1);
    machine.port_in(flash_register, 4);
    machine.port_out(0x0080, 1, 0);  // no card register: no cost
    machine.port_in(0x0080, 1);
    machine.ports().wait_writes(10);
    machine.port_out(wait_port, 2, 0);  // not a wait-port write
    machine.port_out(flash_register, 4, 0x000E1234);

    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].at, 1800u);
    EXPECT_EQ(recorder->events[1].at, 1800u + 3 * 40 + 10 * 600);
    EXPECT_EQ(machine.now(), 1800u + 4 * 40 + 10 * 600);
    EXPECT_EQ(machine.stats().port_writes, 17u);
    EXPECT_EQ(machine.stats().wait_writes, 13u);
    EXPECT_EQ(machine.stats().port_reads, 3u);
}

}  // namespace
