// Every datasheet limit of every chip model, met to the nanosecond and
// missed by one: a miss is a warning of the limit's kind, a design-given
// difference a note and no warning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/timing/timed_socket.h"

namespace timing_test {
namespace {

using testing_support::stat;

constexpr uint32_t cell = 0x1234;
constexpr uint32_t page = 0x0180;

enum class Miss { warning, note };

struct LimitCase {
    std::string chip;
    std::string limit;
    TimeNs meets;   // the value that just meets the limit
    TimeNs misses;  // the value that just misses it
    Miss miss;
    std::function<void(TimedSocket&, TimeNs)> drive;  // a cycle with the value measured against the limit
    std::string kind = limit;                         // of its warnings
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.chip << " " << c.limit; }

// EPROMs: how each part is wired for programming and reading.
bool reads_on_oe_alone(const std::string& chip) { return chip == "27c256"; }

// A programming pulse of `length` after 3 us of set-up from the idle word.
void eprom_pulse(TimedSocket& bus, TimeNs length) {
    bus.word(control_idle, cell, 0x00);
    bus.pass(3 * us);
    bus.word(control_strobe, cell, 0x00);
    bus.pass(length);
    bus.word(control_idle, cell, 0x00);
}

// A pulse of 100 us, `set_up` after `change` set one of its inputs.
void eprom_set_up(TimedSocket& bus, TimeNs set_up, const std::function<void(TimedSocket&)>& change) {
    change(bus);
    bus.pass(set_up);
    bus.word(control_strobe, cell, 0x5A);
    bus.pass(100 * us);
    bus.word(control_idle, cell, 0x5A);
}

// Read access: the sample `t` after OE# falls, address and CE# long set up.
void output_enable_access(TimedSocket& bus, TimeNs t) {
    bus.word(control_hold, cell, 0);
    bus.pass(10 * us);
    bus.word(control_read, cell, 0);
    bus.pass(t);
    bus.sample();
}

// The sample `t` after the address changes, from a read of the cell before.
void address_access(TimedSocket& bus, TimeNs t) {
    bus.word(control_read, cell - 1, 0);
    bus.pass(10 * us);
    bus.sample();
    bus.word(control_read, cell, 0);
    bus.pass(t);
    bus.sample();
}

void add_eprom_cases(std::vector<LimitCase>& cases, const std::string& chip, bool programmable) {
    const uint8_t read_control = reads_on_oe_alone(chip) ? control_read_oe : control_read;
    cases.push_back({chip, "tACC", 250, 249, Miss::warning, [read_control](TimedSocket& bus, TimeNs t) {
                         bus.word(read_control, cell, 0);
                         bus.pass(t);
                         bus.sample();
                     }});
    cases.push_back({chip, "tACC", 250, 249, Miss::warning, address_access});
    // The 27C256's CE# follows OE# (the adapter), so tACC binds there first.
    if (!reads_on_oe_alone(chip)) cases.push_back({chip, "tOE", 100, 99, Miss::warning, output_enable_access});
    if (!programmable) return;
    cases.push_back(
        {chip, "tPW", 95 * us, 95 * us - 1, Miss::warning, eprom_pulse, "short-pulse"});  // the byte takes nothing
    cases.push_back({chip, "tPW", 78'750 * us, 78'750 * us + 1, Miss::warning, eprom_pulse});
    cases.push_back({chip, "tPW", 105 * us, 105 * us + 1, Miss::note, eprom_pulse});  // the datasheet's 95-105 us
    cases.push_back({chip, "tAS", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         eprom_set_up(bus, t, [](TimedSocket& b) { b.word(control_idle, cell, 0x5A); });
                     }});
    cases.push_back({chip, "tDS", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_idle, cell, 0x00);
                         bus.pass(10 * us);
                         eprom_set_up(bus, t, [](TimedSocket& b) { b.word(control_idle, cell, 0x5A); });
                     }});
    cases.push_back({chip, "tOES", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_read, cell, 0x5A);
                         bus.pass(10 * us);
                         eprom_set_up(bus, t, [](TimedSocket& b) { b.word(control_hold, cell, 0x5A); });
                     }});
    // The data reach the chip only with the word that raises OE#: the word
    // before, with OE# active, carries the byte but the card does not drive it.
    cases.push_back({chip, "tDS", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_read, cell, 0x5A);
                         bus.pass(10 * us);
                         eprom_set_up(bus, t, [](TimedSocket& b) { b.word(control_hold, cell, 0x5A); });
                     }});
    cases.push_back({chip, "tDH", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         eprom_set_up(bus, 3 * us, [](TimedSocket& b) { b.word(control_idle, cell, 0x5A); });
                         bus.pass(t);
                         bus.word(control_idle, cell, 0x00);
                     }});
    // A pulse after the byte's first, on the same lines: far under tPW by
    // design (noted), too long only past the longest pulse.
    const auto top_up = [](TimedSocket& bus, TimeNs length) {
        bus.word(control_idle, cell, 0x00);
        bus.pass(3 * us);
        bus.word(control_strobe, cell, 0x00).pass(100 * us);
        bus.word(control_hold, cell, 0x00).wait(2);
        bus.word(control_strobe, cell, 0x00).pass(length);
        bus.word(control_hold, cell, 0x00).wait(2);
    };
    cases.push_back({chip, "tPW", 95 * us, 95 * us - 1, Miss::note, top_up});
    cases.push_back({chip, "tPW", 78'750 * us, 78'750 * us + 1, Miss::warning, top_up});
    if (chip == "27c256") return;  // its strobe is CE#
    cases.push_back({chip, "tCES", 2 * us, 2 * us - 1, Miss::note, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_hold, cell, 0x5A);
                         bus.pass(t);
                         bus.word(control_strobe, cell, 0x5A);
                         bus.pass(100 * us);
                         bus.word(control_hold, cell, 0x5A);
                     }});
}

// Flash read access: the sample `t` after the edge each limit starts from.
void add_flash_read_cases(std::vector<LimitCase>& cases, const std::string& chip, const std::string& address_limit,
                          TimeNs address_ns, TimeNs output_enable_ns) {
    cases.push_back({chip, address_limit, address_ns, address_ns - 1, Miss::warning, address_access});
    cases.push_back({chip, "tOE", output_enable_ns, output_enable_ns - 1, Miss::warning, output_enable_access});
}

// JEDEC flash: the write strobe's own limits, and the busy times.
void add_strobe_cases(std::vector<LimitCase>& cases, const std::string& chip, TimeNs twp, TimeNs twph, TimeNs tds,
                      TimeNs tah) {
    // The byte reaching the pins `t` before WE# rises, WE# low long before.
    cases.push_back({chip, "tDS", tds, tds - 1, Miss::warning, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_read, 0x5555, 0xAA).pass(wait_ns);
                         bus.word(control_strobe, 0x5555, 0x00).pass(wait_ns);
                         bus.word(control_strobe, 0x5555, 0xAA).pass(t);
                         bus.word(control_hold, 0x5555, 0xAA).pass(2 * wait_ns);
                     }});
    // The address changing `t` after WE# falls, while WE# is still low.
    cases.push_back({chip, "tAH", tah, tah - 1, Miss::warning, [](TimedSocket& bus, TimeNs t) {
                         bus.word(control_hold, 0x5555, 0xAA).pass(wait_ns);
                         bus.word(control_strobe, 0x5555, 0xAA).pass(t);
                         bus.word(control_strobe, 0x5554, 0xAA).pass(wait_ns);
                         bus.word(control_hold, 0x5554, 0xAA).pass(2 * wait_ns);
                     }});
    cases.push_back(
        {chip, "tWP", twp, twp - 1, Miss::warning, [](TimedSocket& bus, TimeNs t) { bus.write(0x5555, 0xAA, t); }});
    cases.push_back({chip, "tWPH", twph, twph - 1, Miss::warning, [](TimedSocket& bus, TimeNs t) {
                         bus.write(0x5555, 0xAA, wait_ns, t);
                         bus.write(0x2AAA, 0x55);
                     }});
}

// A busy time started by `start`, which leaves WE# high `t` before the
// next write.
void add_busy_case(std::vector<LimitCase>& cases, const std::string& chip, const std::string& limit, TimeNs busy,
                   const std::function<void(TimedSocket&, TimeNs)>& start) {
    cases.push_back({chip, limit, busy, busy - 1, Miss::warning, [start](TimedSocket& bus, TimeNs t) {
                         start(bus, t);
                         bus.write(0x5555, 0xAA);
                     }});
}

void add_page_flash_cases(std::vector<LimitCase>& cases, const std::string& chip) {
    add_strobe_cases(cases, chip, 90, 100, 35, 50);
    cases.push_back({chip, "tBLC", 150 * us, 150 * us + 1, Miss::warning, [](TimedSocket& bus, TimeNs t) {
                         bus.command(0xA0);
                         bus.write(page, 0x11, wait_ns, t);
                         bus.write(page + 1, 0x22);
                     }});
    cases.push_back({chip, "tBLC", 150 * us, 150 * us + 1, Miss::warning, [](TimedSocket& bus, TimeNs t) {
                         bus.command(0xA0, t);  // from the A0h command to the first load
                         bus.write(page, 0x11);
                     }});
    // The command bytes are byte loads too: AAh -> 55h and 55h -> A0h.
    for (size_t late : {1, 2}) {
        cases.push_back({chip, "tBLC", 150 * us, 150 * us + 1, Miss::warning, [late](TimedSocket& bus, TimeNs t) {
                             const auto& unlock = testing_support::unlock_cycles;
                             bus.write(unlock[0].first, unlock[0].second, wait_ns, late == 1 ? t : 2 * wait_ns);
                             bus.write(unlock[1].first, unlock[1].second, wait_ns, late == 2 ? t : 2 * wait_ns);
                             bus.write(testing_support::command_address, 0xA0);
                             bus.write(page, 0x11);
                         }});
    }
    add_flash_read_cases(cases, chip, "tACC", 150, 70);
    // The write cycle starts tBLC after the last load's WE# rising edge.
    add_busy_case(cases, chip, "tWC", 10 * ms, [](TimedSocket& bus, TimeNs t) {
        bus.command(0xA0);
        for (uint32_t i = 0; i < 128; ++i)
            bus.write(page + i, static_cast<uint8_t>(i), wait_ns, i < 127 ? 2 * wait_ns : 150 * us + t);
    });
    add_busy_case(cases, chip, "tEC", 20 * ms, [](TimedSocket& bus, TimeNs t) {
        bus.command(0x80);
        bus.command(0x10, t);
    });
}

void add_byte_flash_cases(std::vector<LimitCase>& cases, const std::string& chip) {
    add_strobe_cases(cases, chip, 40, 30, 30, 30);
    add_flash_read_cases(cases, chip, "tAA", 70, 35);
    add_busy_case(cases, chip, "tBP", 20 * us, [](TimedSocket& bus, TimeNs t) {
        bus.command(0xA0);
        bus.write(cell, 0x00, wait_ns, t);
    });
    add_busy_case(cases, chip, "tSE", 25 * ms, [](TimedSocket& bus, TimeNs t) {
        bus.command(0x80);
        bus.write(0x5555, 0xAA);
        bus.write(0x2AAA, 0x55);
        bus.write(0x3000, 0x30, wait_ns, t);
    });
    add_busy_case(cases, chip, "tSCE", 100 * ms, [](TimedSocket& bus, TimeNs t) {
        bus.command(0x80);
        bus.command(0x10, t);
    });
}

std::vector<LimitCase> all_cases() {
    std::vector<LimitCase> cases;
    for (const char* chip : {"27c64", "27c128", "27c256", "27c1000"}) add_eprom_cases(cases, chip, true);
    add_eprom_cases(cases, "27c512", false);
    for (const char* chip : {"at29c512", "at29c010a"}) add_page_flash_cases(cases, chip);
    add_byte_flash_cases(cases, "sst39sf010a");
    return cases;
}

class ChipLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ChipLimit, is_met_to_the_nanosecond_and_missed_by_one) {
    const LimitCase& c = GetParam();
    TimedSocket meets(c.chip);
    c.drive(meets, c.meets);
    EXPECT_EQ(meets.warnings(c.kind), 0u) << testing::PrintToString(meets.chip().report().warnings.texts());
    if (c.miss == Miss::note) {
        EXPECT_EQ(meets.design_given(c.limit), 0u);
    }

    TimedSocket misses(c.chip);
    c.drive(misses, c.misses);
    if (c.miss == Miss::warning) {
        ASSERT_EQ(misses.warnings(c.kind), 1u) << testing::PrintToString(misses.chip().report().warnings.texts());
    } else {
        EXPECT_EQ(misses.warnings(c.kind), 0u);
        EXPECT_EQ(misses.design_given(c.limit), 1u);
    }
    // A page whose loads stopped early is written partly: that follows from a late load.
    EXPECT_EQ(misses.chip().report().warnings.total(), misses.warnings(c.kind) + misses.warnings("partial-page"))
        << "nothing but the limit missed: " << testing::PrintToString(misses.chip().report().warnings.texts());
}

INSTANTIATE_TEST_SUITE_P(every_model, ChipLimit, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                             return info.param.chip + "_" + info.param.limit + "_" + std::to_string(info.index);
                         });

// What each miss costs: the byte, the page, the read.
TEST(ChipLimitEffect, a_late_first_load_loses_the_page_with_a_warning_naming_tblc_and_the_gap) {
    for (const char* chip : {"at29c512", "at29c010a"}) {
        SCOPED_TRACE(chip);
        TimedSocket bus(chip);
        std::fill(bus.chip().contents().begin(), bus.chip().contents().end(), 0x00);
        bus.command(0xA0, 151 * us);
        for (uint32_t i = 0; i < 128; ++i) bus.write(page + i, 0x5A);
        bus.pass(20 * ms);
        EXPECT_EQ(bus.read(page), 0x00) << "nothing written";
        ASSERT_EQ(bus.chip().report().warnings.texts().size(), 1u);
        const std::string text = bus.chip().report().warnings.texts()[0];
        EXPECT_NE(text.find("tBLC"), std::string::npos) << text;
        EXPECT_NE(text.find("00180h"), std::string::npos) << text;
        EXPECT_NE(text.find("151us after the A0h command, at most 150us"), std::string::npos) << text;
    }
}

TEST(ChipLimitEffect, a_late_command_byte_loses_the_page_and_the_next_sequence_works) {
    for (const char* chip : {"at29c512", "at29c010a"}) {
        for (size_t late : {1, 2}) {  // the gap before 55h, before A0h
            SCOPED_TRACE(std::string(chip) + (late == 1 ? " AAh->55h" : " 55h->A0h"));
            TimedSocket bus(chip);
            const auto& unlock = testing_support::unlock_cycles;
            bus.write(unlock[0].first, unlock[0].second, wait_ns, late == 1 ? 151 * us : 2 * wait_ns);
            bus.write(unlock[1].first, unlock[1].second, wait_ns, late == 2 ? 151 * us : 2 * wait_ns);
            bus.write(testing_support::command_address, 0xA0);
            for (uint32_t i = 0; i < 128; ++i) bus.write(page + i, 0x5A);
            bus.pass(20 * ms);
            EXPECT_EQ(bus.read(page), 0xFF) << "nothing loaded, nothing written";
            EXPECT_EQ(stat(bus.chip(), "pages_written"), 0u);
            ASSERT_EQ(bus.chip().report().warnings.texts().size(), 1u);
            const std::string text = bus.chip().report().warnings.texts()[0];
            EXPECT_NE(text.find(late == 1 ? "command byte 55h at 02AAAh 151us after the one before, at most 150us"
                                          : "command byte A0h at 05555h 151us after the one before, at most 150us"),
                      std::string::npos)
                << text;
            bus.command(0xA0);
            bus.write(page, 0x11);
            bus.pass(20 * ms);
            EXPECT_EQ(bus.read(page), 0x11) << "the next page write in time is taken";
        }
    }
}

TEST(ChipLimitEffect, a_late_load_is_lost_and_the_rest_of_the_page_is_written) {
    TimedSocket bus("at29c010a");
    bus.command(0xA0);
    bus.write(page, 0x11, wait_ns, 150 * us + 1);
    bus.write(page + 1, 0x22);
    bus.pass(20 * ms);
    EXPECT_EQ(bus.read(page), 0x11);
    EXPECT_EQ(bus.read(page + 1), 0xFF);
    EXPECT_EQ(bus.chip().report().warnings.count("tWC"), 0u) << "the late load is named once, as tBLC";
}

TEST(ChipLimitEffect, an_early_sample_of_an_eprom_reads_the_floating_bus) {
    TimedSocket bus("27c64");
    bus.chip().contents()[cell] = 0x42;
    bus.word(control_read, cell, 0);
    bus.pass(249);
    EXPECT_FALSE(bus.sample().driven);
    bus.pass(1);
    EXPECT_EQ(bus.sample().value, 0x42);
    EXPECT_EQ(bus.chip().report().warnings.texts(),
              std::vector<std::string>{"27C64: 0.2 us: tACC read access at 01234h: 249ns, at least 250ns"});
}

TEST(ChipLimitEffect, an_eprom_pulse_too_long_still_programs_and_is_warned) {
    TimedSocket bus("27c1000");
    eprom_pulse(bus, 79 * ms);
    EXPECT_EQ(bus.chip().contents()[cell], 0x00);
    EXPECT_EQ(bus.chip().report().warnings.count("tPW"), 1u);
}

}  // namespace
}  // namespace timing_test
