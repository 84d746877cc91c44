// The host backend: a program's entry function run on the virtual PC-98
// through the platform seam, ending by dos_exit, by returning, or by
// running out of keys.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/host/host_run.h"
#include "platform/platform.h"
#include "sim/broken_run.h"
#include "sim/console.h"
#include "sim/chips/registry.h"
#include "sim/keyboard.h"
#include "sim/machine.h"
#include "sim/socket.h"
#include "sim/trace.h"
#include "tests/support/bus_cycles.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "toolkit/pci_ids.h"

namespace {

using testing_support::control_idle;
using testing_support::control_read;
using testing_support::flash_data_offset;
using testing_support::flash_register_offset;
using testing_support::register_word;

// What the entry functions saw, for the tests to check afterwards.
struct Seen {
    std::string tail;
    DosStatus block{};
    DosStatus created{}, written{}, opened{}, read{};
    bool length_ok = false;
    uint32_t length = 0;
    std::string read_back;
    uint8_t wrapped = 0;
    uint8_t key = 0;
    std::string line;
    uint16_t probe = 0;
    PciStatus installed{}, found{}, bar_read{};
    uint32_t edx = 0, bar0 = 0;
    uint16_t bdf = 0;
    uint8_t data = 0;
} seen;

int program_using_every_service() {
    dos_put_dollar_string("hello$ not this");
    dos_write_near(dos_standard_error, "to stderr\r\n", 11);

    const uint8_t tail_length = dos_psp_byte(dos_psp_tail_length);
    for (uint16_t i = 0; i <= tail_length; ++i) seen.tail += static_cast<char>(dos_psp_byte(dos_psp_tail + i));

    seen.block = dos_allocate(0x1000);  // 64 KiB: only after the start-up's shrink
    const FarPtr buffer = far_make(seen.block.value, 0);
    for (uint16_t i = 0; i < 10; ++i) far_write8(buffer, i, static_cast<uint8_t>('a' + i));
    far_write8(far_make(seen.block.value, 0xFFFF), 2, 0x77);  // wraps to offset 1
    seen.wrapped = far_read8(buffer, 1);
    far_write8(buffer, 1, 'b');

    seen.created = dos_create("OUT.BIN");
    seen.written = dos_write(seen.created.value, buffer, 10);
    dos_close(seen.created.value);
    seen.opened = dos_open_read("out.bin");
    seen.length_ok = dos_file_length(seen.opened.value, &seen.length);
    seen.read = dos_read(seen.opened.value, far_make(seen.block.value, 0x100), 16);
    for (uint16_t i = 0; i < seen.read.value; ++i)
        seen.read_back += static_cast<char>(far_read8(far_make(seen.block.value, 0x100), i));
    dos_close(seen.opened.value);

    seen.key = dos_flush_and_read_key();
    char line[32] = {};
    const DosStatus got = dos_read_near(dos_standard_input, line, sizeof line);
    seen.line.assign(line, got.value);

    seen.probe = bios_machine_probe();
    seen.installed = pci_installation_check(&seen.edx);
    seen.found = pci_find_device(realtek_device_id, realtek_vendor_id, 0, &seen.bdf);
    seen.bar_read = pci_read_config_dword(seen.bdf, pci_bar0_register, &seen.bar0);
    const uint16_t io_base = static_cast<uint16_t>(seen.bar0 & ~0xFFu);
    port_out32(io_base + flash_register_offset, register_word(control_read, 0x10, 0));
    wait_port_writes(1);
    seen.data = port_in8(io_base + flash_data_offset);
    wait_port_writes(testing_support::settle_wait_writes);
    port_out8(0x80, 0x00);
    port_out32(io_base + flash_register_offset, register_word(control_idle, 0, 0));
    wait_port_writes(4);

    dos_exit(3);
}

int program_returning() { return 0x1FE; }

int program_wanting_two_keys() {
    dos_put_dollar_string("first$");
    dos_flush_and_read_key();
    dos_put_dollar_string("second$");
    dos_flush_and_read_key();
    dos_put_dollar_string("never$");
    return 0;
}

class HostBackend : public testing::Test {
protected:
    void SetUp() override {
        config_.drive = drive_.path();
        config_.pci_functions = {testing_support::realtek_card};
        seen = Seen{};
    }
    std::string file(const char* name) { return testing_support::read_text(drive_ / name); }

    testing_support::TempFolder drive_;
    sim::MachineConfig config_;
};

TEST_F(HostBackend, every_service_reaches_the_machine) {
    sim::Machine machine(config_);
    auto chip = sim::make_chip("rom", sim::ChipFaults{});
    chip->contents()[0x10] = 0xC3;
    machine.socket().set_chip(std::move(chip));
    machine.keyboard().type_ahead("x");  // flushed away
    machine.keyboard().press_later("y");
    machine.console().set_input("typed line\r\nrest");
    std::ostringstream trace;
    machine.trace().set_sink(&trace);

    const host::HostRunResult result = host::run_program(machine, program_using_every_service, {"ROM.BIN"});

    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(machine.console().out(), "hello");
    EXPECT_EQ(machine.console().err(), "to stderr\r\n");
    EXPECT_EQ(seen.tail, " ROM.BIN\r");
    EXPECT_FALSE(seen.block.failed);
    EXPECT_EQ(seen.wrapped, 0x77);
    EXPECT_FALSE(seen.created.failed);
    EXPECT_EQ(seen.written.value, 10);
    EXPECT_FALSE(seen.opened.failed);
    EXPECT_TRUE(seen.length_ok);
    EXPECT_EQ(seen.length, 10u);
    EXPECT_EQ(seen.read_back, "abcdefghij");  // read from position 0 after the length
    EXPECT_EQ(file("OUT.BIN"), "abcdefghij");
    EXPECT_EQ(seen.key, 'y');
    EXPECT_EQ(seen.line, "typed line\r\n");
    EXPECT_EQ(seen.probe, 0xFFFF);
    EXPECT_FALSE(seen.installed.carry);
    EXPECT_EQ(seen.edx, 0x20494350u);
    EXPECT_EQ(seen.found.ah, 0);
    EXPECT_EQ(seen.bar0, 0x0000E001u);
    EXPECT_EQ(seen.data, 0xC3);
    EXPECT_EQ(trace.str(),
              "# pc98run trace 1\n"
              "out32 E0D4 00060010\n"
              "wait 1\n"
              "in8   E0D7 C3\n"
              "wait 22\n"
              "out8  0080 00\n"
              "out32 E0D4 001E0000\n"
              "wait 4\n");  // finished by the end of the run
    EXPECT_EQ(machine.stats().wait_writes, 27u);
    EXPECT_EQ(machine.now(), 27u * 600);
}

TEST_F(HostBackend, returning_from_the_entry_ends_with_its_value_as_4ch_takes_it) {
    sim::Machine machine(config_);
    const host::HostRunResult result = host::run_program(machine, program_returning, {});
    EXPECT_EQ(result.exit_code, 0xFE);
    EXPECT_EQ(result.error, "");
}

TEST_F(HostBackend, a_key_wanted_and_none_left_breaks_the_run_with_70) {
    sim::Machine machine(config_);
    machine.keyboard().press_later("\r");
    const host::HostRunResult result = host::run_program(machine, program_wanting_two_keys, {});
    EXPECT_EQ(result.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(result.error, "no key left for the program");
    EXPECT_EQ(machine.console().out(), "firstsecond");
}

}  // namespace
