// The socket's waveform: register words, reads and keys become value
// changes at the virtual clock's times, read back with the tests' own reader.
#include "sim/waveform.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sim/keyboard.h"
#include "sim/machine.h"
#include "sim/ports.h"
#include "sim/socket.h"
#include "tests/sim_hw/one_card.h"
#include "tests/support/test_machine.h"
#include "tests/support/vcd_reader.h"

namespace {

using namespace testing_support;
using test::flash_data;
using test::flash_register;
constexpr uint32_t hold_5a = register_word(control_hold, 0x1234, 0x5A);  // CE# active, 5Ah at 1234h
constexpr uint32_t strobe_5a = register_word(control_strobe, 0x1234, 0x5A);
constexpr uint32_t read_1234 = register_word(control_read, 0x1234, 0);
constexpr uint32_t read_42 = register_word(control_read, 0x42, 0);
constexpr uint32_t idle = register_word(control_idle, 0, 0);
constexpr uint32_t select = register_word(control_hold, 0, 0);  // CE# active at 0

// Drives `drive` whatever the lines; busy in [busy_from, busy_until).
class BusyChip final : public sim::ChipModel {
public:
    BusyChip() : ChipModel(0, sim::ChipFaults{}) {}

    std::string name() const override { return "busychip"; }
    void on_lines_changed(const sim::SocketLines&, sim::TimeNs) override {}
    sim::DataOut on_data_out(sim::TimeNs) override { return drive; }
    bool on_busy(sim::TimeNs now) const override { return now >= busy_from && now < busy_until; }

    sim::DataOut drive;
    sim::TimeNs busy_from = ~sim::TimeNs{0};
    sim::TimeNs busy_until = 0;
};

struct Rig {
    Rig() : machine(config()) {
        auto owned = std::make_unique<BusyChip>();
        chip = owned.get();
        machine.socket().set_chip(std::move(owned));
    }
    static sim::MachineConfig config() {
        return test::one_card();  // 600 ns a wait-port write
    }
    void wait(uint64_t writes) { machine.ports().wait_writes(writes); }
    void word(uint32_t w) { machine.port_out(flash_register, 4, w); }

    sim::Machine machine;
    BusyChip* chip = nullptr;
};

using Changes = std::vector<std::pair<uint64_t, std::string>>;

Changes changes_of(const test::VcdReader& vcd, const std::string& name) {
    Changes out;
    for (const test::VcdReader::Change& c : vcd.changes(name)) out.emplace_back(c.time, c.value);
    return out;
}

TEST(Waveform, every_line_read_busy_edge_and_key_at_its_time) {
    Rig rig;
    std::ostringstream file;
    sim::Waveform waveform(file, rig.machine, rig.machine.socket());
    rig.machine.keyboard().press_later("\r\r");

    rig.wait(1);  // 600: a write strobe begins with the hold word, both at once
    rig.word(hold_5a);
    rig.word(strobe_5a);
    rig.wait(2);  // 1800: the hold word lasts no time before the read word
    rig.word(hold_5a);
    rig.word(read_1234);
    rig.wait(1);  // 2400: the card samples the chip's byte
    rig.chip->drive = {true, 0xA5};
    EXPECT_EQ(rig.machine.port_in(flash_data, 1), 0xA5u);
    rig.wait(1);  // 3000: idle; a read that lasts no time leaves nothing
    rig.word(idle);
    rig.word(read_1234);
    rig.word(idle);
    rig.wait(1);  // 3600: a read the chip does not answer
    rig.chip->drive = {};
    rig.word(read_42);
    rig.wait(1);  // 4200
    EXPECT_EQ(rig.machine.port_in(flash_register, 4) >> 24, 0xFFu);
    rig.wait(1);  // 4800
    rig.word(idle);
    rig.chip->busy_from = 5123;
    rig.chip->busy_until = 9077;
    rig.wait(2);  // 6000: seen busy; it began between two events
    rig.word(select);
    rig.wait(7);  // 10200: seen idle again
    rig.word(idle);
    rig.wait(1);  // 10800, 11400: the same key twice
    EXPECT_EQ(rig.machine.keyboard().flush_and_read(), '\r');
    rig.wait(1);
    EXPECT_EQ(rig.machine.keyboard().flush_and_read(), '\r');
    rig.wait(1);  // 12000
    waveform.finish();

    const test::VcdReader vcd(file.str());
    EXPECT_NE(vcd.timescale().find("1 ns"), std::string::npos);
    struct Expected {
        const char* signal;
        int width;
        Changes changes;
    };
    const Expected expected[] = {
        {"socket.A", 17, {{0, "0"}, {600, "1001000110100"}, {3000, "0"}, {3600, "1000010"}, {4800, "0"}}},
        {"socket.D_card", 8, {{0, "0"}, {600, "1011010"}, {1800, "z"}, {3000, "0"}, {3600, "z"}, {4800, "0"}}},
        {"socket.D_chip", 8, {{0, "z"}, {1800, "x"}, {2400, "10100101"}, {3000, "z"}, {3600, "x"}, {4200, "z"}}},
        {"socket.CE_n", 1, {{0, "1"}, {600, "0"}, {3000, "1"}, {3600, "0"}, {4800, "1"}, {6000, "0"}, {10200, "1"}}},
        {"socket.OE_n", 1, {{0, "1"}, {1800, "0"}, {3000, "1"}, {3600, "0"}, {4800, "1"}}},
        {"socket.WE_n", 1, {{0, "1"}, {600, "0"}, {1800, "1"}}},
        {"socket.busy", 1, {{0, "0"}, {5123, "1"}, {9077, "0"}}},
        {"keyboard.keys", 32, {{0, "0"}, {10800, "1"}, {11400, "10"}}},
        {"keyboard.key", 8, {{0, "x"}, {10800, "1101"}}},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(vcd.width(e.signal), e.width) << e.signal;
        EXPECT_EQ(changes_of(vcd, e.signal), e.changes) << e.signal;
    }
    EXPECT_EQ(vcd.end_time(), 12000u);

    // Finished: the socket and the keyboard go on without it.
    const std::string written = file.str();
    rig.word(read_1234);
    rig.machine.keyboard().press_later("y");
    EXPECT_EQ(rig.machine.keyboard().flush_and_read(), 'y');
    EXPECT_EQ(file.str(), written);
}

TEST(Waveform, starts_from_the_lines_as_they_stand_and_lets_go_when_destroyed) {
    Rig rig;
    rig.wait(3);
    rig.word(read_42);
    rig.chip->busy_from = 0;
    rig.chip->busy_until = 2500;
    std::ostringstream file;
    {
        sim::Waveform waveform(file, rig.machine, rig.machine.socket());
        rig.wait(2);  // 3000: the busy period it began in ended at 2500
        rig.word(idle);
    }  // its end finishes the file
    const test::VcdReader vcd(file.str());
    EXPECT_EQ(changes_of(vcd, "socket.A"), (Changes{{1800, "1000010"}, {3000, "0"}}));
    EXPECT_EQ(changes_of(vcd, "socket.D_chip"), (Changes{{1800, "x"}, {3000, "z"}}));
    EXPECT_EQ(changes_of(vcd, "socket.busy"), (Changes{{1800, "1"}, {2500, "0"}}));
    EXPECT_EQ(vcd.end_time(), 3000u);
    // The destroyed waveform is no one's observer any more (ASan would see it).
    rig.word(read_1234);
    EXPECT_EQ(rig.machine.port_in(flash_data, 1), 0xFFu);
    rig.machine.keyboard().press_later("k");
    EXPECT_EQ(rig.machine.keyboard().flush_and_read(), 'k');
}

}  // namespace
