// Bus cycles: the exact register words and wait-port writes of each, held
// against the tests' one transcription of them (tests/support/bus_cycles.h,
// written down as a trace by ExpectedTrace).
#include "toolkit/bus.h"

#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_tests {
namespace {

using testing_support::ExpectedTrace;

constexpr uint16_t io = testing_support::default_io_base;

struct CycleCase {
    const char* name;
    int (*body)();
    ExpectedTrace trace;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

// A single cycle takes the I/O base as it is; a loop the register's own
// port. Both reach the same two ports.
int read_plain() { return rom_read_byte(card_page(io), 0x1234) == 0x5A ? 0 : 1; }
int read_plain_on_register() { return rom_read_byte(flash_register(io), 0x1234) == 0x5A ? 0 : 1; }
int read_plain_twice() {
    return (rom_read_byte(card_page(io), 0x1234) + rom_read_byte(card_page(io), 0x1234)) == 0xB4 ? 0 : 1;
}
int read_w8() { return rom_read_byte_w8(card_page(io), 0x1234) == 0x5A ? 0 : 1; }
int read_w8_on_register() { return rom_read_byte_w8(flash_register(io), 0x1234) == 0x5A ? 0 : 1; }
// The mask ROM needs CE#: with CE# inactive it leaves the bus floating.
int read_w10() { return rom_read_byte_w10(card_page(io), 0x1234) == 0xFF ? 0 : 1; }
int write_ff_5555() {
    rom_write_byte(card_page(io), 0x5555, 0xFF);
    return 0;
}
int idle() {
    bus_idle(card_page(io));
    return 0;
}
int settle() {
    settle_wait();
    return 0;
}
int long_1() {
    long_wait(1);
    return 0;
}
int long_2000() {
    long_wait(2000);
    return 0;
}
// A caller counting 32-bit addresses passes the low 16 bits: 10000h is 0, A16 low.
int read_10000() {
    uint32_t address = 0x10000;
    return rom_read_byte(card_page(io), static_cast<uint16_t>(address)) == 0xA5 ? 0 : 1;
}

class BusCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(BusCycle, writes_exactly_its_words_and_waits) {
    const CycleCase& c = GetParam();
    TestMachine machine;
    machine.rom.assign(0x10000, 0xFF);
    machine.rom[0x1234] = 0x5A;
    machine.rom[0x0000] = 0xA5;
    HostRig rig(machine);
    EXPECT_EQ(run_toolkit(rig, english_variant, c.body).exit_code, 0) << "wrong byte read";
    EXPECT_EQ(trace_body(rig.trace()), c.trace.text());
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, BusCycle,
    ::testing::Values(CycleCase{"rom_read_byte", read_plain, ExpectedTrace().rom_read_byte(0x1234, 0x5A)},
                      CycleCase{"rom_read_byte_on_the_register_port", read_plain_on_register,
                                ExpectedTrace().rom_read_byte(0x1234, 0x5A)},
                      CycleCase{"rom_read_byte_twice_stays_selected", read_plain_twice,
                                ExpectedTrace().rom_read_byte(0x1234, 0x5A).rom_read_byte(0x1234, 0x5A)},
                      CycleCase{"rom_read_byte_w8", read_w8, ExpectedTrace().rom_read_byte_w8(0x1234, 0x5A)},
                      CycleCase{"rom_read_byte_w8_on_the_register_port", read_w8_on_register,
                                ExpectedTrace().rom_read_byte_w8(0x1234, 0x5A)},
                      CycleCase{"rom_read_byte_w10", read_w10, ExpectedTrace().rom_read_byte_w10(0x1234, 0xFF)},
                      CycleCase{"rom_write_byte", write_ff_5555, ExpectedTrace().rom_write_byte(0x5555, 0xFF)},
                      CycleCase{"bus_idle", idle, ExpectedTrace().bus_idle()},
                      CycleCase{"settle_wait", settle, ExpectedTrace().settle_wait()},
                      CycleCase{"long_wait_1", long_1, ExpectedTrace().long_wait(1)},
                      CycleCase{"long_wait_2000", long_2000, ExpectedTrace().long_wait(2000)},
                      CycleCase{"address_10000h_reads_0_with_a16_low", read_10000,
                                ExpectedTrace().rom_read_byte(0x0000, 0xA5)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit_tests
