// --report as an output of pc98run: checked before anything runs like every
// output, and written for any run, one that touched no chip included.
#include <gtest/gtest.h>

#include "pc98run/errors.h"
#include "sim/dos_codes.h"
#include "tests/e2e/pc98run_fixture.h"

namespace {

using e2e::Pc98run;

TEST_F(Pc98run, a_report_that_cannot_be_written_runs_nothing_and_a_refused_run_keeps_the_old_one) {
    const std::string talk = put("TALK.COM", tiny_com::writes_then_exit({{sim::dos_standard_output, "ran\r\n"}}));
    const e2e::Spawned r = run({"--report", file("no-such-dir/r.html").string(), talk});
    EXPECT_EQ(r.exit_code, pc98run::unwritable_output_exit_code);
    EXPECT_EQ(r.err, "pc98run: cannot write " + file("no-such-dir/r.html").string() +
                         " (--report): No such file or directory\n");
    EXPECT_EQ(r.out, "") << "the program did not run";

    put("r.html", "kept");
    EXPECT_EQ(run({"--report", file("r.html").string(), "--trace", file("r.html").string(), talk}).exit_code,
              pc98run::usage_exit_code);
    EXPECT_EQ(read("r.html"), "kept");
}

// A disk that fills while the page is written: the run has its verdict,
// then the failure, and pc98run's exit code says an output failed.
TEST_F(Pc98run, a_report_that_cannot_be_written_after_the_run_ends_it_with_73) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::string image(256, '\x5A');
    put("drive/ROM.BIN", image);
    const e2e::Spawned r = run({"--report", "/dev/full", "--keys", "\\r\\r\\r", com("BRWPAGE.COM"), "ROM.BIN"});
    EXPECT_EQ(r.exit_code, pc98run::unwritable_output_exit_code);
    const std::vector<std::string> lines = e2e::own_lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines.back(), "cannot write /dev/full");
    EXPECT_EQ(lines[lines.size() - 2], "chip warnings: none");
}

TEST_F(Pc98run, a_run_that_touched_no_chip_still_gets_its_page) {
    const std::string talk = put("TALK.COM", tiny_com::writes_then_exit({{sim::dos_standard_output, "ran\r\n"}}));
    const e2e::Spawned r = run({"--report", file("r.html").string(), talk});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string page = read("r.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("no bus cycle reached the socket"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</html>\n"));
}

// The report watches the socket beside the waveform: the VCD stays the
// same byte for byte.
TEST_F(Pc98run, a_report_leaves_the_waveform_of_the_same_run_as_it_was) {
    std::string image(256, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 3);
    put("drive/ROM.BIN", image);
    const std::vector<std::string> burn = {"--keys", "\\r\\r\\r", com("BRWPAGE.COM"), "ROM.BIN"};
    std::vector<std::string> alone = {"--vcd", file("alone.vcd").string()},
                             both = {"--vcd", file("both.vcd").string(), "--report", file("r.html").string()};
    alone.insert(alone.end(), burn.begin(), burn.end());
    both.insert(both.end(), burn.begin(), burn.end());
    ASSERT_EQ(run(alone).exit_code, 0);
    ASSERT_EQ(run(both).exit_code, 0);
    EXPECT_GT(read("alone.vcd").size(), 1000u);
    EXPECT_EQ(read("alone.vcd"), read("both.vcd"));
    EXPECT_NE(read("r.html").find("<h3>page load at "), std::string::npos);
}

}  // namespace
