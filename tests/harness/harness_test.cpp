// The harness on a program of its own: PROBE.COM and the probe's host build
// must come out the same, and a difference must be named where it starts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/harness/harness.h"
#include "sim/broken_run.h"
#include "tests/support/console_log.h"

int probe_main();

namespace {

harness::Scenario probe_scenario() {
    harness::Scenario s;
    s.program = "PROBE.COM";
    s.host_entry = probe_main;
    s.args = {"ONE", "/TWO"};
    s.keys = "\x1b";
    s.stdin_text = "a line\r\n";
    s.files = {{"OLD.TXT", "kept as it was\r\n"}};
    s.rom = std::vector<uint8_t>{0x12, 0x34};
    return s;
}

// The messages of the gtest failures `body` raises, kept from the test's own.
std::vector<std::string> failures_of(const std::function<void()>& body) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool any_contains(const std::vector<std::string>& messages, const std::string& part) {
    for (const std::string& m : messages) {
        if (m.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(Harness, probe_comes_out_the_same_on_the_host_build_and_under_pc98run) {
    const harness::Scenario s = probe_scenario();
    const harness::RunOutcome host = harness::run_on_host(s);
    const harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);

    // Not two empty runs: the probe did what it does.
    EXPECT_EQ(com.exit_code, 1);
    EXPECT_EQ(com.error, "");
    EXPECT_NE(com.instructions, 0u);
    EXPECT_EQ(com.err,
              "probe: tail [ ONE /TWO]\r\nprobe: chip bytes 12 34\r\nprobe: line [a line]\r\nprobe: key 1B\r\n");
    EXPECT_EQ(com.out, "probe: \x83\x5C\x95\x5C\xB1 on standard output\r\nprobe: PROBE.OUT created\r\n");
    EXPECT_EQ(com.files.at("PROBE.OUT"), "written by the probe\r\n");
    EXPECT_EQ(com.files.at("OLD.TXT"), "kept as it was\r\n");
    EXPECT_EQ(com.chip.at(0), 0x12);
    EXPECT_EQ(com.chip.at(2), 0xFF);
    EXPECT_NE(com.trace.find("out32 E0D4 00060000\nwait 3\nin8   E0D7 12\nout32 E0D4 001E0000\n"), std::string::npos)
        << com.trace;
    EXPECT_EQ(testing_support::render(com.log),
              "[err] probe: tail [ ONE /TWO]\\r\\n\n"
              "[out] probe: ソ表ｱ on standard output\\r\\n\n"
              "[out] probe: PROBE.OUT created\\r\\n\n"
              "[err] probe: chip bytes 12 34\\r\\n\n"
              "[err] probe: line [a line]\\r\\n\n"
              "[err] probe: key 1B\\r\\n\n");
}

TEST(Harness, machine_options_and_a_broken_run_reach_both_builds_alike) {
    harness::Scenario s = probe_scenario();
    s.cards.clear();
    s.keys.clear();
    const harness::RunOutcome host = harness::run_on_host(s);
    const harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    EXPECT_EQ(com.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(com.error, "no key left for the program");
    EXPECT_NE(com.err.find("probe: no card\r\n"), std::string::npos);
}

TEST(Harness, expect_same_names_each_first_difference) {
    harness::RunOutcome a;
    a.exit_code = 0;
    a.out = "same\r\nfirst\r\n";
    a.err = "only here\r\n";
    a.trace = "# pc98run trace 1\nwait 3\n";
    a.files = {{"BOTH.BIN", "abcd"}, {"HOST.ONLY", ""}};
    a.chip = {1, 2, 3};
    harness::RunOutcome b = a;
    b.exit_code = 2;
    b.out = "same\r\nfirsT\r\n";
    b.err = "";
    b.trace = "# pc98run trace 1\nwait 4\n";
    b.files = {{"BOTH.BIN", "abXd"}, {"COM.ONLY", ""}};
    b.chip = {1, 2};

    const std::vector<std::string> failures = failures_of([&] { harness::expect_same(a, b); });
    EXPECT_TRUE(any_contains(failures, "exit codes differ")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "standard output differs at line 2")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "host:    \"first\\r\\n\"")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "standard error differs at line 1")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "pc98run: (no line: the text ends)")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "the port trace differs at line 2")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "file BOTH.BIN differs at offset 2h: host 63h, pc98run 58h"))
        << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "file HOST.ONLY: only host has it")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "file COM.ONLY: only pc98run has it")) << testing::PrintToString(failures);
    EXPECT_TRUE(any_contains(failures, "the chip's contents differs from offset 2h"))
        << testing::PrintToString(failures);

    EXPECT_TRUE(failures_of([&] { harness::expect_same(a, a); }).empty());
}

}  // namespace
