// pc98run's options of machine time, as a user gives them: the profiles,
// bad values, the notes, report and statistics of a run on a real
// machine's time, and an interrupt load that costs a page.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/pc98run_fixture.h"

namespace {

using e2e::own_lines;
using e2e::stats_of;

class TimingCli : public e2e::Pc98run {
protected:
    bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
};

std::string image(size_t size) {
    std::string bytes(size, '\0');
    for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<char>(n * 7 + (n >> 8) + 1);
    return bytes;
}

TEST_F(TimingCli, lists_the_profiles_and_explains_the_options) {
    const e2e::Spawned list = run({"--list-cpus"});
    EXPECT_EQ(list.exit_code, 0);
    for (const char* name : {"ideal ", "486-25 ", "486dx2-66 ", "pentium-133 "})
        EXPECT_NE(list.out.find(name), std::string::npos) << list.out;
    const e2e::Spawned help = run({"--help"});
    for (const char* option : {"--cpu NAME", "--v86", "--irq-load PERIOD:LENGTH", "--irq-at TIME:LENGTH",
                               "--timing-report", "--list-cpus", "as the CPU emulator counts them"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST_F(TimingCli, bad_values_end_with_64_and_say_why) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--cpu", "486"}, "bad value for --cpu: '486' (no CPU profile of that name (see --list-cpus))"},
        {{"--irq-load", "10ms"},
         "bad value for --irq-load: '10ms' (wants two durations with a colon between, such as 10ms:200us)"},
        {{"--irq-load", "10ms:20"},
         "bad value for --irq-load: '10ms:20' (a duration is a number and ns, us, ms or s, at most an hour)"},
        {{"--irq-load", "1ms:1ms"},
         "bad value for --irq-load: '1ms:1ms' (the interrupt must be shorter than its period)"},
        {{"--irq-at", "5ms:0us"}, "bad value for --irq-at: '5ms:0us' (an interrupt lasts 1us to 1s)"},
        {{"--irq-load", "2ns:1ns"}, "bad value for --irq-load: '2ns:1ns' (an interrupt lasts 1us to 1s)"},
        {{"--irq-load", "5us:1us"}, "bad value for --irq-load: '5us:1us' (the period is 10us to 3600s)"},
        {{"--irq-load", "100us:99500ns"},
         "--irq-load, --irq-at: the interrupt loads together take more than 99% of the CPU"},
        {{"--irq-load", "1ms:600us", "--irq-load", "2ms:900us"},
         "--irq-load, --irq-at: the interrupt loads together leave the CPU no time"},
        {{"--v86=yes"}, "option --v86 takes no value"},
        {{"--irq-at="}, "bad value for --irq-at: '' (wants two durations with a colon between, such as 10ms:200us)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(com("EPROG64.COM"));
        const e2e::Spawned r = run(args);
        EXPECT_EQ(r.exit_code, 64) << testing::PrintToString(c.args);
        EXPECT_EQ(own_lines(r.err), std::vector<std::string>{c.line});
    }
}

TEST_F(TimingCli, a_run_on_a_real_machines_time_notes_reports_and_counts) {
    put("drive/ROM.BIN", image(256));
    const e2e::Spawned r = run({"--cpu", "486-25", "--keys", "\\r\\r", "--timing-report", "--stats",
                                file("stats.txt").string(), com("EPROG64.COM"), "ROM.BIN"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = own_lines(r.err);
    EXPECT_TRUE(has_line_starting(lines, "note: 27c64: tPW programming pulse 1.32")) << r.err;
    EXPECT_TRUE(has_line_starting(lines, "timing of 27c64 on 486-25, real mode:")) << r.err;
    EXPECT_TRUE(has_line_starting(lines, "  tPW   programming pulse ")) << r.err;
    EXPECT_TRUE(has_line_starting(lines, "on a PC-98 the run takes")) << r.err;
    EXPECT_NE(r.err.find("(by the virtual clock, 486-25, real mode, the wait port at 600 ns a write;"),
              std::string::npos);
    EXPECT_FALSE(has_line_starting(lines, "warning:")) << r.err;

    std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
    EXPECT_LT(atof(stats["wait_floor_us"].c_str()), atof(stats["virtual_us"].c_str()));
    EXPECT_NEAR(atof(stats["wait_floor_us"].c_str()), atof(stats["wait_writes"].c_str()) * 0.6, 0.001);
    const std::string text = read("stats.txt");
    EXPECT_NE(text.find("\nmargin tPW <=105us worst 1.32"), std::string::npos) << text;
    EXPECT_NE(text.find(" design\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmargin tACC >=250ns worst "), std::string::npos) << text;
}

TEST_F(TimingCli, the_ideal_clock_keeps_its_lines_but_reports_when_asked) {
    put("drive/ROM.BIN", image(256));
    const e2e::Spawned quiet = run({"--keys", "\\r\\r", com("EPROG64.COM"), "ROM.BIN"});
    EXPECT_FALSE(has_line_starting(own_lines(quiet.err), "note:")) << quiet.err;
    const e2e::Spawned asked = run({"--keys", "\\r\\r", "--timing-report", com("EPROG64.COM"), "ROM.BIN"});
    const std::vector<std::string> lines = own_lines(asked.err);
    EXPECT_TRUE(has_line_starting(lines, "note: 27c64: tPW")) << asked.err;
    EXPECT_TRUE(has_line_starting(lines, "note: 27c64: tOES OE# inactive before the pulse 600ns by design"))
        << asked.err;
    EXPECT_TRUE(has_line_starting(lines, "timing of 27c64 on ideal, real mode:")) << asked.err;
}

// An interrupt of 300 us every 500 us: no page's 128 loads fit between two.
TEST_F(TimingCli, an_interrupt_inside_a_page_load_costs_the_page_and_says_tblc) {
    put("drive/ROM.BIN", image(256));
    const std::vector<std::string> load = {"--irq-load", "500us:300us", "--keys",
                                           "\\r\\r\\r",  "--stats",     file("stats.txt").string()};
    std::vector<std::string> page = load;
    page.insert(page.end(), {com("BRWPAGE.COM"), "ROM.BIN"});
    const e2e::Spawned r = run(page);
    EXPECT_NE(r.exit_code, 0) << "the verification finds the lost bytes";
    const std::vector<std::string> lines = own_lines(r.err);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("warning: tBLC ") && l.find("at29c512: ") != std::string::npos &&
               l.find(": tBLC: byte load at ") != std::string::npos;
    })) << r.err;
    std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
    EXPECT_GE(atoi(stats["chip_warnings_tBLC"].c_str()), 1);
    EXPECT_GT(atoi(stats["interrupts"].c_str()), 0);

    std::vector<std::string> byte = load;
    byte.insert(byte.end(), {com("BRWBYTE.COM"), "ROM.BIN"});
    const e2e::Spawned b = run(byte);
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(stats_of(read("stats.txt"))["chip_warnings"], "0") << "the byte flash has no maximum to miss";
}

}  // namespace
