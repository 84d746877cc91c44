// --help tells the truth about the parser: each number an option's lines
// state (its range, its default) is read back from the text and held
// against what parse_command_line takes and what a run gets by default.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pc98run/options.h"
#include "pc98run/timing_options.h"

namespace {

// The lines of `option` in --help, joined with single spaces.
std::string help_of(const std::string& option) {
    // The leading newline and the trailing space tie the match to a whole option name at the start
    // of a line, so --std would not find --stdout. The text ends before the next option or blank
    // line, whichever comes first; with neither, end stays npos and substr stops at the end of the
    // help. An unknown option gives "", which the callers' regex assertions then fail on.
    const std::string help = pc98run::help_text();
    const size_t start = help.find("\n  " + option + " ");
    if (start == std::string::npos) return "";
    size_t end = help.find("\n  --", start + 1);
    end = std::min(end, help.find("\n\n", start + 1));
    const std::string lines = help.substr(start + 1, end - start - 1);
    return std::regex_replace(lines, std::regex("\\s+"), " ");
}

// The program name goes last so that the line is complete and the option under test is the one
// thing left to complain about. An empty result means the parser took it.
std::string error_of(const std::vector<std::string>& words) {
    std::vector<std::string> line = words;
    line.push_back("T.COM");
    return pc98run::parse_command_line(line).error;
}

TEST(Help, every_range_and_default_it_states_is_the_parsers) {
    struct Case {
        const char* option;
        uint64_t (*field)(const pc98run::RunOptions&);  // null: the option has no default value
    };
    const Case cases[] = {
        {"--memory", [](const pc98run::RunOptions& o) -> uint64_t { return o.memory_kib; }},
        {"--wait-ns", [](const pc98run::RunOptions& o) -> uint64_t { return o.wait_ns; }},
        {"--max-instructions", [](const pc98run::RunOptions& o) -> uint64_t { return o.max_instructions; }},
        {"--max-seconds", [](const pc98run::RunOptions& o) -> uint64_t { return o.max_seconds; }},
        {"--disk-free", nullptr},
    };
    const pc98run::RunOptions defaults = pc98run::parse_command_line({"T.COM"}).options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // This has to be a named string that outlives the matches: smatch keeps iterators into it,
        // not copies.
        const std::string help = help_of(c.option);
        std::smatch range;
        ASSERT_TRUE(std::regex_search(help, range, std::regex("(\\d+) to (\\d+)"))) << help;
        const uint64_t low = std::stoull(range[1]), high = std::stoull(range[2]);
        EXPECT_EQ(error_of({c.option, std::to_string(low)}), "");
        EXPECT_EQ(error_of({c.option, std::to_string(high)}), "");
        EXPECT_NE(error_of({c.option, std::to_string(high + 1)}), "");
        // With low at 0 the subtraction would wrap to 18446744073709551615, which is no neighbour
        // of the range.
        if (low > 0) {
            EXPECT_NE(error_of({c.option, std::to_string(low - 1)}), "");
        }
        std::smatch given;
        const bool has_default = std::regex_search(help, given, std::regex("\\(default (\\d+)"));
        // Held both ways: an option with a field must state a default, and one without must not.
        EXPECT_EQ(has_default, c.field != nullptr) << help;
        // The EXPECT above lets the test go on after a mismatch, so both are asked again before
        // the pointer is called and the group read.
        if (has_default && c.field) {
            EXPECT_EQ(std::to_string(c.field(defaults)), given[1].str());
        }
    }
}

// "PERIOD 10us to 3600s, LENGTH 1us to 1s": both ends taken, a nanosecond
// beyond either refused.
TEST(Help, the_interrupt_durations_it_states_are_the_parsers) {
    const std::string help = help_of("--irq-load");
    std::smatch d;
    ASSERT_TRUE(std::regex_search(help, d, std::regex("PERIOD (\\w+) to (\\w+), LENGTH (\\w+) to (\\w+)"))) << help;
    const std::string period_low = d[1], period_high = d[2], length_low = d[3], length_high = d[4];
    // Moves a duration by single nanoseconds: "10us" with -1 becomes "9999ns". The sum is signed
    // 64-bit because by can be negative and 3600s is 3600000000000 ns, far beyond 32 bits.
    auto ns = [](const std::string& text, int64_t by) {
        return std::to_string(static_cast<int64_t>(*pc98run::parse_duration(text)) + by) + "ns";
    };
    // Low goes with low and high with high, so a 1s length is not tried inside a 10us period.
    EXPECT_EQ(error_of({"--irq-load", period_low + ":" + length_low}), "");
    EXPECT_EQ(error_of({"--irq-load", period_high + ":" + length_high}), "");
    // Each refused duration is paired with one that was taken above, so the nanosecond is what the
    // refusal answers.
    EXPECT_NE(error_of({"--irq-load", ns(period_low, -1) + ":" + length_low}), "");
    EXPECT_NE(error_of({"--irq-load", ns(period_high, 1) + ":" + length_low}), "");
    EXPECT_NE(error_of({"--irq-load", period_high + ":" + ns(length_low, -1)}), "");
    EXPECT_NE(error_of({"--irq-load", period_high + ":" + ns(length_high, 1)}), "");
}

TEST(Help, the_default_card_it_names_is_the_machines) {
    const std::string help = help_of("--card");
    std::smatch card;
    ASSERT_TRUE(std::regex_search(help, card, std::regex("\\(default one ([0-9A-F:@]+);"))) << help;
    const pc98run::CommandLine given = pc98run::parse_command_line({"--card", card[1].str(), "T.COM"});
    ASSERT_EQ(given.error, "");
    const std::vector<sim::PciFunction> defaults = pc98run::parse_command_line({"T.COM"}).options.cards;
    ASSERT_EQ(given.options.cards.size(), defaults.size());
    EXPECT_EQ(given.options.cards[0].vendor_id, defaults[0].vendor_id);
    EXPECT_EQ(given.options.cards[0].device_id, defaults[0].device_id);
    EXPECT_EQ(given.options.cards[0].bar0, defaults[0].bar0);
    // And a card without @BAR0 after it gets the window the text says.
    std::smatch step;
    ASSERT_TRUE(std::regex_search(help, step, std::regex("the I/O window ([0-9A-F]+)h after"))) << help;
    // The first card repeats the default with its address, the second has no @, so its bar0 is the
    // parser's own choice.
    const pc98run::CommandLine two =
        pc98run::parse_command_line({"--card", card[1].str(), "--card", "1113:1211", "T.COM"});
    ASSERT_EQ(two.options.cards.size(), 2u);
    // The step is written in hexadecimal with an h after it, hence base 16: "100h" would count as
    // 256.
    EXPECT_EQ(two.options.cards[1].bar0 - two.options.cards[0].bar0, std::stoul(step[1].str(), nullptr, 16));
}

}  // namespace
