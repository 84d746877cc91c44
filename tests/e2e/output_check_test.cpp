// No output overwrites an input: each way a command line can name one file
// twice is refused with 64 and one line naming both, before anything is
// written, and the input is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc98run/errors.h"
#include "tests/e2e/pc98run_fixture.h"

namespace {

using e2e::own_lines;

// Runs the built program on files put into the fixture's folder, then reads those files back. The
// first test gives command lines that must be refused, and looks at the exit code, the message and
// the untouched input. The second gives outputs that clash with nothing and must really be
// written, so a check that refused too much would fail there.
class OutputCheck : public e2e::Pc98run {};

TEST_F(OutputCheck, an_output_that_is_an_input_is_refused_and_the_input_kept) {
    const std::string image = "the image to burn";
    put("drive/IMG.BIN", image);
    put("ROM.BIN", image);
    const tiny_com::Bytes com = tiny_com::exit_with(0);
    const std::string com_bytes(com.begin(), com.end());
    const std::string program = put("P.COM", com);
    // A symbolic link's target is resolved from the link's own folder, so the relative path works
    // here; link() resolves from the working directory and needs the full path.
    ASSERT_EQ(symlink("drive/IMG.BIN", file("link.bin").c_str()), 0);
    ASSERT_EQ(link(file("drive/IMG.BIN").c_str(), file("hard.bin").c_str()), 0);
    const std::string in_drive = drive().string() + "/IMG.BIN";
    const std::string the_argument = " and the program's argument IMG.BIN name the same file";
    // line_starts is only the beginning of the expected line. input is null where the named file
    // does not exist beforehand and there are no bytes to keep.
    const struct {
        const char* way;
        std::vector<std::string> args;
        std::string line_starts;
        const char* input;  // a file that must keep its bytes
    } cases[] = {
        {"the same path",
         {"--trace", in_drive, program, "IMG.BIN"},
         "--trace " + in_drive + the_argument,
         "drive/IMG.BIN"},
        {"a ./ prefix",
         {"--rom", file("ROM.BIN").string(), "--stdout", "./ROM.BIN", program},
         "--stdout ./ROM.BIN and --rom " + file("ROM.BIN").string() + " name the same file",
         "ROM.BIN"},
        {"a symbolic link",
         {"--stats", "link.bin", program, "IMG.BIN"},
         "--stats link.bin" + the_argument,
         "drive/IMG.BIN"},
        {"a hard link",
         {"--save-rom", "hard.bin", program, "IMG.BIN"},
         "--save-rom hard.bin" + the_argument,
         "drive/IMG.BIN"},
        {"another case in the drive",
         {"--stderr", "drive/img.bin", program, "IMG.BIN"},
         "--stderr drive/img.bin" + the_argument,
         "drive/IMG.BIN"},
        {"the program itself", {"--vcd", "P.COM", program}, "--vcd P.COM and the program " + program, "P.COM"},
        {"a file the program will create",
         {"--trace", "drive/d.bin", program, "D.BIN"},
         "--trace drive/d.bin and the program's argument D.BIN name the same file",
         nullptr},
        {"the whole command tail",
         {"--trace", "drive/A B", program, "A", "B"},
         "--trace drive/A B and the program's argument A B name the same file",
         nullptr},
        {"a file the program could open by any name",
         {"--trace", "drive/T.TXT", program},
         "--trace drive/T.TXT is in the drive folder, where the program can open it as A:\\T.TXT",
         nullptr},
    };
    // The cases share one set of files, so an input damaged by one case would show in the later
    // ones that read it too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const e2e::Spawned r = run(c.args);
        EXPECT_EQ(r.exit_code, pc98run::usage_exit_code);
        const std::vector<std::string> lines = own_lines(r.err);
        // An ASSERT, because lines[0] is read next and must exist.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_TRUE(lines[0].starts_with(c.line_starts)) << lines[0];
        if (c.input) {
            // P.COM holds the tiny program; the other inputs all hold the image text.
            EXPECT_EQ(read(c.input), c.input == std::string("P.COM") ? com_bytes : image);
        }
    }
    // Keys from a file on standard input.
    const std::string keys = put("KEYS.TXT", "\r\r");
    // Spawned directly to hand over KEYS.TXT as standard input, the same path that --stdout names.
    // No argument names it as an input, so the clash can only be found through the open handle.
    const e2e::Spawned r =
        e2e::spawn({PC98RUN_EXE, "--drive", drive().string(), "--stdout", keys, program}, folder_, keys);
    EXPECT_EQ(r.exit_code, pc98run::usage_exit_code);
    EXPECT_EQ(own_lines(r.err), std::vector<std::string>{"--stdout " + keys +
                                                         " and the standard input name the same file: an output may "
                                                         "not overwrite an input"});
    EXPECT_EQ(read("KEYS.TXT"), "\r\r");
    // Looked at after all the cases: these outputs did not exist before, so finding one would mean
    // it was opened before the refusal.
    EXPECT_FALSE(std::filesystem::exists(file("drive/d.bin"))) << "nothing created";
    EXPECT_FALSE(std::filesystem::exists(file("drive/T.TXT")));
}

// Outputs the guest cannot reach are written, in the drive folder too: a
// name no DOS name matches, and files outside it.
TEST_F(OutputCheck, outputs_apart_from_the_inputs_are_written) {
    put("drive/IMG.BIN", "image");
    const std::string program = put("P.COM", tiny_com::exit_with(0));
    // run.trace has a five-letter extension, and DOS names allow three, so the guest cannot open
    // it although it lies in the drive folder. stats.txt lies outside that folder. IMG.BIN is
    // still an argument, so the check has an input to compare both with.
    const e2e::Spawned r = run({"--quiet", "--trace", "drive/run.trace", "--stats", "stats.txt", program, "IMG.BIN"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read("drive/run.trace").starts_with("# pc98run trace 1"));
    EXPECT_NE(read("stats.txt").find("instructions 2"), std::string::npos);
    EXPECT_EQ(read("drive/IMG.BIN"), "image");
}

}  // namespace
