// The report's logic: the state of each byte of the chip map, the cells of
// a larger chip, the cycles picked from the pins' events, the margins'
// order. The page's markup is the browser test's.
#include <gtest/gtest.h>

#include "pc98run/report_cycles.h"
#include "pc98run/report_map.h"
#include "pc98run/report_page.h"
#include "pc98run/report_svg.h"

namespace {

using pc98run::CellState;
using pc98run::CycleFinder;
using pc98run::PinEvent;

struct ByteCase {
    const char* what;
    uint8_t read;
    uint8_t array;
    int file;  // -1: past the file's end
    bool reached;
    CellState state;
};

TEST(ChipMap, each_byte_has_the_state_of_what_the_chip_reads_holds_and_the_file_wants) {
    const ByteCase cases[] = {
        {"the file's byte", 0x5A, 0x5A, 0x5A, true, CellState::as_wanted},
        {"another byte", 0x5B, 0x5B, 0x5A, true, CellState::differs},
        {"a stuck bit: the array holds what was written", 0xFF, 0xFE, 0xFE, true, CellState::differs},
        {"blank where the file wants a byte: a lost page", 0xFF, 0xFF, 0x12, true, CellState::erased},
        {"blank where the file wants FFh", 0xFF, 0xFF, 0xFF, true, CellState::as_wanted},
        {"never addressed, not the file's", 0x00, 0x00, 0x12, false, CellState::not_reached},
        {"never addressed, the file's by chance", 0x12, 0x12, 0x12, false, CellState::as_wanted},
        {"past the file, blank", 0xFF, 0xFF, -1, false, CellState::erased},
        {"past the file, holding data", 0x34, 0x34, -1, false, CellState::not_reached},
    };
    for (const ByteCase& c : cases) {
        const std::vector<uint8_t> read{0x00, c.read}, array{0x00, c.array};
        const std::vector<uint8_t> file =
            c.file < 0 ? std::vector<uint8_t>{0x00} : std::vector<uint8_t>{0x00, static_cast<uint8_t>(c.file)};
        const std::vector<bool> reached{true, c.reached};
        EXPECT_EQ(pc98run::byte_state({read, array, file, reached}, 1), c.state) << c.what;
    }
}

TEST(ChipMap, a_128_kib_chip_takes_two_bytes_a_cell_each_its_worst) {
    std::vector<uint8_t> array(0x20000, 0x11), file(0x20000, 0x11);
    std::vector<bool> reached(0x20000, true);
    array[0x10001] = 0xFF;  // erased in cell 8000h
    array[0x10002] = 0x13;  // differs in cell 8001h...
    array[0x10003] = 0xFF;  // ...with an erased byte beside it
    const pc98run::ChipMap map = pc98run::chip_map({array, array, file, reached});
    EXPECT_EQ(map.bytes_per_cell, 2u);
    ASSERT_EQ(map.cells.size(), pc98run::ChipMap::max_cells);
    EXPECT_EQ(map.cells[0x8000], CellState::erased);
    EXPECT_EQ(map.cells[0x8001], CellState::differs);
    EXPECT_EQ(std::count(map.cells.begin(), map.cells.end(), CellState::as_wanted), 0x10000 - 2);
    EXPECT_EQ(map.state_counts[static_cast<size_t>(CellState::erased)], 2u);
    ASSERT_EQ(map.first_differences.size(), 3u);
    EXPECT_EQ(map.first_differences[0].address, 0x10001u);
}

TEST(ChipMap, a_file_larger_than_the_chip_is_mapped_whole_and_its_upper_half_through_the_wrap) {
    // A 32 KiB chip that took the second half of a 64 KiB file.
    std::vector<uint8_t> file(0x10000), array(0x8000);
    for (uint32_t a = 0; a < file.size(); ++a) file[a] = static_cast<uint8_t>(a >> 8);
    for (uint32_t a = 0; a < array.size(); ++a) array[a] = file[a + 0x8000];
    std::vector<uint8_t> read(0x10000);
    for (uint32_t a = 0; a < read.size(); ++a) read[a] = array[a & 0x7FFF];
    const pc98run::ChipMap map = pc98run::chip_map({read, array, file, std::vector<bool>(0x20000, true)});
    EXPECT_EQ(map.addresses, 0x10000u);
    EXPECT_EQ(map.chip_bytes, 0x8000u);
    EXPECT_EQ(map.cells[0x0000], CellState::differs) << "the lower half holds the upper one's bytes";
    EXPECT_EQ(map.cells[0x8000], CellState::as_wanted);
    EXPECT_EQ(map.bits_differing, 0x80) << "a and a + 8000h differ in their address's bit 15 only";
    EXPECT_EQ(map.bits_always_differing, 0x80);
}

TEST(ChipMap, a_chip_larger_than_the_file_is_blank_past_it_and_that_is_no_difference) {
    const std::vector<uint8_t> array{0x01, 0x02, 0xFF, 0xFF}, file{0x01, 0x02};
    const pc98run::ChipMap map = pc98run::chip_map({array, array, file, std::vector<bool>(4, true)});
    EXPECT_EQ(map.addresses, 4u);
    EXPECT_EQ(map.state_counts[static_cast<size_t>(CellState::erased)], 2u);
    EXPECT_TRUE(map.first_differences.empty());
    EXPECT_EQ(map.bits_differing, 0);
}

TEST(ChipMap, a_stuck_bit_at_many_addresses_shows_as_one_bit_in_every_difference) {
    std::vector<uint8_t> file(256), read(256);
    for (uint32_t a = 0; a < 256; ++a) {
        file[a] = static_cast<uint8_t>(a);
        read[a] = static_cast<uint8_t>(a | 0x04);
    }
    // The array holds what was written; the bit reads stuck.
    const pc98run::ChipMap map = pc98run::chip_map({read, file, file, std::vector<bool>(256, true)});
    EXPECT_EQ(map.state_counts[static_cast<size_t>(CellState::differs)], 128u);
    EXPECT_EQ(map.bits_differing, 0x04);
    EXPECT_EQ(map.bits_always_differing, 0x04);
    EXPECT_EQ(map.first_differences.size(), pc98run::ChipMap::differences_listed);
    EXPECT_EQ(map.first_differences[0].address, 0u);
    EXPECT_EQ(map.first_differences[1].address, 1u);
}

TEST(ChipMap, the_largest_map_with_its_states_taking_turns_at_every_cell_stays_well_under_2_mb) {
    pc98run::ChipMap map;
    map.addresses = map.chip_bytes = pc98run::ChipMap::max_cells;
    for (uint32_t c = 0; c < pc98run::ChipMap::max_cells; ++c) map.cells.push_back(static_cast<CellState>(c % 4));
    EXPECT_LT(pc98run::map_svg(map).size(), 1'300'000u);
}

// A bus of events in time order, as the card's words make them.
class Pins {
public:
    explicit Pins(CycleFinder& finder) : finder_(finder) {}
    void at(sim::TimeNs t) { now_ = t; }
    void after(sim::TimeNs ns) { now_ += ns; }
    // The programs' write cycle: the byte with OE#, the hold word, the strobe, the hold word.
    void write(uint32_t address, uint8_t data, sim::TimeNs strobe_ns = 600) {
        lines({address, data, false, false, true});
        after(600);
        lines({address, data, false, true, true});
        lines({address, data, false, true, false});
        after(strobe_ns);
        lines({address, data, false, true, true}, checked_at_strobe_end);
        after(600);
    }
    void read(uint32_t address, uint8_t value) {
        lines({address, 0, false, false, true});
        after(600);
        PinEvent e{now_, {address, 0, false, false, true}, true, {true, value}, 0};
        finder_.add(e, warnings_);
        after(600);
    }
    void command(uint8_t c) {
        write(0x5555, 0xAA);
        write(0x2AAA, 0x55);
        write(0x5555, c);
    }
    void lines(const sim::SocketLines& l, uint32_t checked = 0) {
        finder_.add({now_, l, false, {}, checked}, warnings_);
    }
    uint64_t warnings_ = 0;
    uint32_t checked_at_strobe_end = 0;
    sim::TimeNs now_ = 0;

private:
    CycleFinder& finder_;
};

std::vector<std::string> kinds(const std::vector<pc98run::PickedCycle>& cycles) {
    std::vector<std::string> k;
    for (const auto& c : cycles) k.push_back(c.kind);
    return k;
}

TEST(CycleFinder, a_page_program_run_gives_each_kind_once_and_every_page_its_span) {
    CycleFinder finder;
    Pins pins(finder);
    pins.command(0x80);
    pins.command(0x10);
    pins.after(20 * sim::ns_per_ms);  // the erase wait
    pins.read(0x0000, 0xFF);
    for (int page = 0; page < 2; ++page) {
        pins.command(0xA0);
        for (uint32_t a = 0; a < 4; ++a) pins.write(page * 4 + a, static_cast<uint8_t>(a));
        pins.after(10 * sim::ns_per_ms);
    }
    pins.command(0xA0);
    pins.write(0x0100, 0x42);  // one byte: a byte program
    finder.finish(pins.now_);

    EXPECT_EQ(kinds(finder.firsts()),
              (std::vector<std::string>{"command byte", "erase wait", "read", "page load", "byte program"}));
    const pc98run::PickedCycle& erase = finder.firsts()[1];
    EXPECT_GE(erase.to_ns - erase.from_ns, 20 * sim::ns_per_ms);
    const pc98run::PickedCycle& page = finder.firsts()[3];
    EXPECT_EQ(std::count_if(page.events.begin(), page.events.end(), [](const PinEvent& e) { return !e.lines.we_n; }), 4)
        << "the first page's four strobes, and not the second page's";
    ASSERT_EQ(finder.activity().size(), 4u);  // the erase wait, two pages, the byte
    EXPECT_EQ(finder.activity()[1].kind, "page load");
    EXPECT_EQ(finder.activity()[3].kind, "byte program");
    EXPECT_TRUE(finder.warning_cycles().empty());
}

TEST(CycleFinder, the_unlock_bytes_end_a_page_but_the_same_bytes_inside_a_page_are_data) {
    CycleFinder finder;
    Pins pins(finder);
    pins.command(0xA0);
    pins.write(0x5555, 0xAA);  // the file's own bytes, not an unlock
    pins.write(0x5556, 0x55);
    pins.write(0x5557, 0x00);
    pins.command(0xA0);  // the next page's command ends this page
    pins.write(0x0000, 0x01);
    finder.finish(pins.now_);
    ASSERT_EQ(finder.activity().size(), 2u);
    EXPECT_EQ(finder.activity()[0].kind, "page load");
    const pc98run::PickedCycle& page = finder.firsts()[1];
    EXPECT_EQ(page.kind, "page load");
    EXPECT_EQ(std::count_if(page.events.begin(), page.events.end(), [](const PinEvent& e) { return !e.lines.we_n; }),
              3);
    EXPECT_EQ(finder.activity()[1].kind, "byte program");
}

TEST(CycleFinder, a_long_strobe_is_a_programming_pulse_and_a_warning_gets_its_cycle) {
    CycleFinder finder;
    Pins pins(finder);
    pins.checked_at_strobe_end = 0b10;
    pins.write(0x0000, 0x12, 1300 * sim::ns_per_us);
    pins.write(0x0001, 0x34, 600);  // a short one after it
    pins.warnings_ = 1;
    pins.write(0x0002, 0x56, 40 * sim::ns_per_us);  // too short to program, and the chip warned
    finder.new_warning_kind("tPW");
    const sim::TimeNs warned_at = pins.now_ - 600;  // the strobe's end
    pins.after(600);
    pins.lines({0x0002, 0x56, true, true, true});
    finder.finish(pins.now_);

    EXPECT_EQ(kinds(finder.firsts()), (std::vector<std::string>{"programming pulse", "write strobe"}));
    const pc98run::PickedCycle& pulse = finder.firsts()[0];
    EXPECT_EQ(pulse.to_ns - pulse.from_ns, 1300 * sim::ns_per_us);
    EXPECT_TRUE(std::any_of(pulse.events.begin(), pulse.events.end(), [](const PinEvent& e) { return e.checked; }))
        << "the limit measured at its end is in the cycle's events";
    ASSERT_EQ(finder.warning_cycles().size(), 1u);
    const pc98run::PickedCycle& warned = finder.warning_cycles()[0];
    EXPECT_EQ(warned.kind, "warning: tPW");
    EXPECT_EQ(warned.to_ns, warned_at) << "ending with the event that warned";
    EXPECT_TRUE(std::any_of(warned.events.begin(), warned.events.end(), [](const PinEvent& e) {
        return e.lines.address == 0x0001 && !e.lines.we_n;
    })) << "and holding the cycle before it";
    EXPECT_TRUE(std::any_of(warned.events.begin(), warned.events.end(), [](const PinEvent& e) { return e.lines.ce_n; }))
        << "and the change after it, once it came";
    EXPECT_EQ(finder.activity().size(), 1u) << "the 40 us strobe is no pulse";
}

TEST(Margins, the_limits_missed_come_first_then_the_tightest) {
    const sim::TimingLimit a = sim::minimum_limit("tA", "a", 100), b = sim::maximum_limit("tB", "b", 100),
                           c = sim::minimum_limit("tC", "c", 100);
    using M = sim::TimingRecord::Margin;
    const std::vector<M> margins{{&a, false, 100, 500, 400, 1, false},
                                 {&b, true, 100, 130, -30, 1, false},
                                 {&c, false, 100, 50, -50, 1, true},
                                 {&a, false, 100, 120, 20, 1, false}};
    const std::vector<M> ordered = pc98run::margins_in_order(margins);
    std::vector<int64_t> spares;
    for (const M& m : ordered) spares.push_back(m.spare_ns);
    EXPECT_EQ(spares, (std::vector<int64_t>{-30, -50, 20, 400})) << "missed; by design; then by spare";
}

}  // namespace
