// The shared test vocabulary checks what the suite relies on: a rendering
// that never shows two logs alike, fragments found only where they stand,
// differences named where they start, expected traces merged as the trace
// merges them, and the chip bench driving through the card.
#include <gtest/gtest.h>

#include "tests/support/chip_bench.h"
#include "tests/support/console_log.h"
#include "tests/support/differences.h"
#include "tests/support/trace_text.h"

namespace testing_support {
namespace {

using sim::Channel;

Log log_of(std::initializer_list<sim::Console::Piece> pieces) { return Log(pieces); }

TEST(Render, shows_each_line_of_each_piece_with_every_byte_visible) {
    const Log log = Console().err("バナー\r\n").out("\r\n").out_raw("a\\b\x1b[m\x07\x01\xFF").log();
    EXPECT_EQ(render(log),
              "[err] バナー\\r\\n\n"
              "[out] \\r\\n\n"
              "[out] a\\\\b\\e[m\\a\\x01\\xFF\n");
}

TEST(Render, never_shows_two_different_logs_alike) {
    const Log logs[] = {
        log_of({{Channel::out, "ab"}}),
        log_of({{Channel::err, "ab"}}),
        log_of({{Channel::out, "ab\n"}}),
        log_of({{Channel::out, "a"}, {Channel::err, "b"}}),
        log_of({{Channel::out, "a\n"}, {Channel::err, "b"}}),
        log_of({{Channel::out, "\\x41"}}),
        log_of({{Channel::out, "A"}}),
        log_of({{Channel::out, "\xED\x40"}}),  // one character, two codes in CP932
        log_of({{Channel::out, "\xFA\x5C"}}),
        log_of({{Channel::out, "\x95\x5C"}}),  // its trail byte is a backslash
        log_of({{Channel::out, "\x95"}, {Channel::err, "\x5C"}}),
    };
    for (size_t i = 0; i < std::size(logs); ++i) {
        for (size_t j = i + 1; j < std::size(logs); ++j) {
            EXPECT_NE(render(logs[i]), render(logs[j])) << i << " and " << j << ": " << render(logs[i]);
        }
    }
    EXPECT_EQ(render(log_of({{Channel::out, "a"}, {Channel::out, "b"}})), render(log_of({{Channel::out, "ab"}})));
}

TEST(LogFragments, stand_only_where_their_ends_may_fall) {
    const Log log = log_of({{Channel::err, "banner\r\n"}, {Channel::out, "prompt\r\n"}, {Channel::err, "done"}});
    struct Case {
        Log part;
        bool contains, starts_with, ends_with;
    };
    const Case cases[] = {
        {log_of({{Channel::out, "mpt"}}), true, false, false},
        {log_of({{Channel::err, "mpt"}}), false, false, false},
        {log_of({{Channel::err, "ner\r\n"}, {Channel::out, "prompt\r\n"}, {Channel::err, "do"}}), true, false, false},
        {log_of({{Channel::err, "ner\r\n"}, {Channel::out, "prom"}, {Channel::err, "do"}}), false, false, false},
        {log_of({{Channel::err, "ban"}}), true, true, false},
        {log_of({{Channel::err, "banner\r\n"}, {Channel::out, "pro"}}), true, true, false},
        {log_of({{Channel::err, "anner\r\n"}, {Channel::out, "pro"}}), true, false, false},
        {log_of({{Channel::out, "t\r\n"}, {Channel::err, "done"}}), true, false, true},
        {log_of({{Channel::out, "t\r\n"}, {Channel::err, "don"}}), true, false, false},
        {log_of({{Channel::err, "one"}}), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(render(c.part));
        EXPECT_EQ(contains(log, c.part), c.contains);
        EXPECT_EQ(starts_with(log, c.part), c.starts_with);
        EXPECT_EQ(ends_with(log, c.part), c.ends_with);
    }
}

TEST(Differences, name_where_two_results_part_and_nothing_when_equal) {
    EXPECT_EQ(text_difference("a\nb\n", "a\nb\n"), "");
    EXPECT_EQ(text_difference("a\nb\r\n", "a\nc\n"),
              "at line 2 (seen 2 lines, expected 2 lines)\n  seen:     \"b\\r\\n\"\n  expected: \"c\\n\"");
    EXPECT_EQ(text_difference("a\n", "a"),
              "at line 1 (seen 1 lines, expected 1 lines)\n"
              "  seen:     \"a\\n\"\n  expected: \"a\"");
    EXPECT_EQ(lines_difference({"x"}, {"x", "y"}, {"host", "pc98run"}),
              "at line 2 (host 1 lines, pc98run 2 lines)\n  host:    (no line: the text ends)\n  pc98run: \"y\"");
    EXPECT_EQ(bytes_difference(std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{1, 2, 3}), "");
    EXPECT_EQ(bytes_difference(std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{1, 9, 3}),
              "at offset 1h: seen 02h, expected 09h (seen 3 bytes, expected 3 bytes)");
    EXPECT_EQ(bytes_difference(std::string_view("ab"), std::string_view("abc")),
              "from offset 2h: one ends there (seen 2 bytes, expected 3 bytes)");
    EXPECT_EQ(file_differences({{"A", "1"}, {"B", "2"}}, {{"B", "3"}, {"C", ""}}),
              (std::vector<std::string>{
                  "file A: only seen has it",
                  "file B differs at offset 0h: seen 32h, expected 33h (seen 1 bytes, expected 1 bytes)",
                  "file C: only expected has it"}));
}

TEST(ExpectedTrace, writes_the_cycles_as_the_trace_does_with_waits_merged) {
    ExpectedTrace tail;
    tail.long_wait(1).rom_read_byte(0, 0x5A);
    ExpectedTrace trace;
    trace.rom_write_byte(0x5555, 0xAA).append(tail).comment("out done").rom_read_byte_w8(0x1234, 0x0F).bus_idle();
    EXPECT_EQ(trace.text(),
              "out32 E0D4 AA065555\nwait 1\nout32 E0D4 AA0E5555\nout32 E0D4 AA0A5555\nwait 1\nout32 E0D4 AA0E5555\n"
              "wait 2201\nout32 E0D4 00060000\nwait 1\nin8   E0D7 5A\nwait 22\n# out done\n"
              "out32 E0D4 00061234\nwait 8\nin32  E0D4 0F061234\nwait 22\nout32 E0D4 001E0000\nwait 22\n"
              "out32 E0D4 001E0000\nwait 4\n");
    EXPECT_EQ(register_words("# pc98run trace 1\n" + trace.text()).size(), 8u);
    EXPECT_EQ(strobes(trace.text()), (Cycles{{0x5555, 0xAA}}));
    EXPECT_EQ(trace_lines("# pc98run trace 1\n" + trace.text(), Comments::keep)[11], "# out done");
}

// The transcription's cycles against the figures the bus is specified by:
// register writes and wait-port writes of each. The cycle tests compare the
// programs' traces with the transcription, so these are counted here once.
TEST(ExpectedTrace, each_cycle_has_its_documented_writes_and_waits) {
    struct Count {
        const char* cycle;
        ExpectedTrace trace;
        size_t register_writes;
        uint64_t wait_writes;
    };
    const Count counts[] = {
        {"rom_read_byte", ExpectedTrace().rom_read_byte(0x1234, 0), 1, 23},
        {"rom_read_byte_w8", ExpectedTrace().rom_read_byte_w8(0x1234, 0), 2, 52},
        {"rom_read_byte_w10", ExpectedTrace().rom_read_byte_w10(0x1234, 0), 2, 54},
        {"rom_write_byte", ExpectedTrace().rom_write_byte(0x5555, 0xFF), 4, 3},
        {"bus_idle", ExpectedTrace().bus_idle(), 1, 4},
        {"settle_wait", ExpectedTrace().settle_wait(), 0, 22},
        {"long_wait(1)", ExpectedTrace().long_wait(1), 0, 2200},
        {"long_wait(2000)", ExpectedTrace().long_wait(2000), 0, 4400000},
        {"eprom_program_byte_we", ExpectedTrace().program_we(0x1234, 0xA5), 8, 2211},
        {"eprom_program_byte_cs", ExpectedTrace().program_cs(0x1234, 0xA5), 3, 2209},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.cycle);
        const std::string trace = "# pc98run trace 1\n" + c.trace.text();
        EXPECT_EQ(register_words(trace).size(), c.register_writes);
        uint64_t waits = 0;
        for (const std::string& line : trace_lines(trace)) {
            if (line.starts_with("wait ")) waits += std::stoull(line.substr(5));
        }
        EXPECT_EQ(waits, c.wait_writes);
    }
}

TEST(ChipBench, drives_the_chip_through_the_card) {
    ChipBench bench("rom");
    bench.chip().contents()[0x1234] = 0x5A;
    EXPECT_EQ(bench.rom_read_byte(0x1234), 0x5A);
    EXPECT_EQ(bench.rom_read_byte_w8(0x1234), 0x5A);
    // Software access off: the card leaves the chip deselected, the bus floats.
    bench.word(0x00, 0x1234, 0).wait(10);
    EXPECT_FALSE(bench.sample().driven);
    EXPECT_EQ(bench.now(), (1 + 22 + 8 + 22 + 22 + 10) * ChipBench::wait_write_ns);
    EXPECT_THROW(ChipBench("no-such-chip"), std::invalid_argument);
}

}  // namespace
}  // namespace testing_support
