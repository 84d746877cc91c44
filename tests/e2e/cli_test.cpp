// pc98run as a user runs it: the executable, its options, its streams and
// its exit codes, on DOSTEST.COM and on tiny .COM files made here.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "pc98run/errors.h"
#include "sim/broken_run.h"
#include "sim/dos_codes.h"
#include "tests/e2e/pc98run_fixture.h"

namespace {

using e2e::own_lines;
using e2e::Pc98run;
using e2e::stats_of;
using sim::broken_run_exit_code;
using sim::dos_standard_error;
using sim::dos_standard_output;
using tiny_com::Bytes;

// Exactly one line, and it is pc98run's.
void expect_one_complaint(const e2e::Spawned& r, int exit_code, const std::string& part) {
    // The checks are EXPECTs, so one bad run shows its exit code, prefix, line count and text
    // together, each failure with the whole of standard error beside it.
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    EXPECT_TRUE(r.err.starts_with("pc98run: ")) << r.err;
    // The first newline must be the last character, which leaves room for exactly one line, and a
    // finished one. On empty text both sides wrap to the same huge value and agree, so it is the
    // prefix check above that catches a run that said nothing.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

// A substring match within single lines: a part that would span two lines is not found, and an
// empty list gives false.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST_F(Pc98run, dostest_passes_every_check) {
    const std::string dostest = com("DOSTEST.COM");
    // Two runs: the plain one, and one with a key to press and /K. What follows the program's name
    // is the guest's argument, so /K must stay behind it and --keys before it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{dostest}, {"--keys", "k", dostest, "/K"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> quiet = {"--quiet", "--chip", "rom"};
        quiet.insert(quiet.end(), args.begin(), args.end());
        const e2e::Spawned r = run(quiet);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        constexpr std::string_view closing = " passed, 0 failed\r\n";
        // An ASSERT, since the line search below subtracts the closing's length from the output's
        // size and would wrap on shorter output.
        ASSERT_TRUE(r.out.ends_with(closing)) << r.out;
        // The search starts where the closing text begins, so it skips the final newline and finds
        // the one that ends the line before. With no such line rfind gives npos, and adding 1
        // wraps to 0, the start of the output.
        const size_t line_start = r.out.rfind('\n', r.out.size() - closing.size()) + 1;
        // atoi stops at the space after the count. The lower bound keeps a DOSTEST that ends
        // early, with few checks and none failed, from counting as a pass.
        EXPECT_GT(atoi(r.out.c_str() + line_start), 20) << r.out.substr(line_start);
        EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
        // The guest may write to standard error itself; what must not appear there is a line of
        // pc98run's own.
        EXPECT_EQ(r.err.find("pc98run:"), std::string::npos) << r.err;
    }
}

// Which card it is and what its register answers: the PCI revision, and the
// chip's first byte on the data lines while the read word selects it.
TEST_F(Pc98run, dostest_shows_the_cards_revision_and_the_registers_answers) {
    // A full 64 KiB image whose first byte is 5Ah and the rest FFh: 5Ah can't be mistaken for the
    // FFh that the idle data lines read as.
    const std::string rom = put("chip.rom", std::string(1, '\x5A') + std::string(0xFFFF, '\xFF'));
    const e2e::Spawned r = run({"--quiet", "--chip", "rom", "--rom", rom, com("DOSTEST.COM")});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The adjacent literals join into one string, so the four lines must follow one another in the
    // output in this order: the revision, then idle, read and idle again. In each dword read, the
    // top byte is the data lines: 5A060000 carries 5Ah, FF1E0000 carries FFh.
    for (const char* line : {"INFO 1Ah B10Ah class/revision: CF=0 AH=00 ECX=02000010 (PCI revision 10h)\r\n"
                             "INFO idle word to E0D4: reads FF1E0000, data lines FF\r\n"
                             "INFO read word to E0D4: reads 5A060000, data lines 5A\r\n"
                             "INFO idle word to E0D4: reads FF1E0000, data lines FF\r\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

// Each guest is a handful of bytes that breaks off in its own way. Whatever the cause, the run
// must give the same exit code, one line that says what happened and where, and nothing on
// standard output.
TEST_F(Pc98run, a_broken_run_ends_with_70_and_one_line_naming_why) {
    struct Case {
        const char* what;
        Bytes com;
        std::vector<std::string> options;
        const char* says;
    };
    // A .COM's first byte stands at 0800:0100, so an expected address is 0100h plus the offset of
    // the instruction. In the divide case XOR takes two bytes, which puts the DIV at 0102h. In the
    // single-step case the MOV begins at offset 7, and 0107h is named although the trap comes
    // after it. The self-rewriting loop is four instructions long, so 300000 is 75000 whole passes
    // and it stops back at 0100h.
    const std::vector<Case> cases = {
        {"invalid opcode", {0x90, 0x0F, 0x0B}, {}, "invalid opcode at 0800:0101 (bytes 0F 0B"},
        {"HLT", {0x90, 0xF4}, {}, "the program halted (HLT at 0800:0101)"},
        {"INT 99h", {0xCD, 0x99}, {}, "INT 99h not served (at 0800:0100)"},
        {"unknown DOS function", {0xB4, 0x2A, 0xCD, 0x21}, {}, "INT 21h function 2Ah not served"},
        {"endless loop", {0xEB, 0xFE}, {"--max-instructions", "1000"}, "instruction limit reached: 1000"},
        {"divide by zero", {0x31, 0xC0, 0xF6, 0xF0}, {}, "CPU exception 00h (divide error) at 0800:0102"},
        // pushf; pop ax; or ah,1; push ax; popf (TF set); mov ax,01CDh: the
        // single-step trap after the MOV, whose last bytes read "INT 01h".
        {"a trap after bytes that read as an INT",
         {0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D, 0xB8, 0xCD, 0x01},
         {},
         "CPU exception 01h (debug) at 0800:0107"},
        {"INT 01h itself", {0xCD, 0x01}, {}, "INT 01h not served (at 0800:0100)"},
        {"code that rewrites itself",
         {0x2E, 0xA2, 0x07, 0x01, 0xFE, 0xC0, 0xB3, 0x00, 0xEB, 0xF6},
         {"--max-instructions", "300000"},
         "instruction limit reached: 300000 instructions executed (--max-instructions); the program stopped at "
         "0800:0100"},
        // Real mode's segment limit strikes before the read could leave memory.
        {"a 32-bit offset past the segment",
         {0x66, 0xB8, 0x00, 0x00, 0x20, 0x00, 0x67, 0x8A, 0x00},
         {},
         "CPU exception 0Dh (general protection) at 0800:0106: a byte at DS:00200000 runs past the segment's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options go in front of the program's name; behind it they would be arguments for the
        // guest.
        std::vector<std::string> args = c.options;
        args.push_back(put("BROKEN.COM", c.com));
        const e2e::Spawned r = run(args);
        expect_one_complaint(r, broken_run_exit_code, c.says);
        EXPECT_EQ(r.out, "");
    }
}

// One table for three kinds of refusal: a bad command line, an input that can't be used, an output
// that can't be written. Each has its own exit code, and each must be told in a single line.
TEST_F(Pc98run, every_bad_command_line_and_unusable_file_is_one_line_and_its_exit_code) {
    // A program that ends with 0: if a bad option slipped through, the run would succeed and the
    // exit code would give it away.
    const std::string ok = put("OK.COM", tiny_com::exit_with(0));
    // FF01h is 65281 bytes, one more than the 65280 that fit in a 64 KiB segment after the 100h
    // bytes of the PSP.
    const std::string big = put("BIG.COM", Bytes(0xFF01, 0x90));
    // One byte more than the 8192 of a 27c64, to hit the size limit at its edge.
    put("BIG.ROM", Bytes(8193, 0));
    // Opening a FIFO that has no other end blocks, so pc98run has to find out what kind of file it
    // is before it waits on it. It serves as program, as ROM image and as output below.
    ASSERT_EQ(mkfifo(file("FIFO").c_str(), 0600), 0);
    std::filesystem::create_directory(file("dir"));
    // Never created: as a drive folder it is missing input, and as the parent of an output file it
    // makes that file impossible to create.
    const std::string missing_dir = file("no-such-dir").string();
    constexpr int usage = pc98run::usage_exit_code;
    constexpr int unreadable = pc98run::unreadable_input_exit_code;
    constexpr int unwritable = pc98run::unwritable_output_exit_code;
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        // A std::string here, not a literal, because many messages quote paths in the test's own
        // folder, known only at run time.
        std::string says;
    };
    // Control characters in an argument must come back escaped, a line feed as \x0A and a carriage
    // return as \x0D: printed as they are, they would break the complaint into more than one line.
    // A near miss such as --chp, pc89 or 27C265 must also bring the name it was probably meant to
    // be.
    const std::vector<Case> cases = {
        // Usage.
        {{"--bogus", ok}, usage, "unknown option --bogus (see --help)"},
        {{"--chp", "27c256", ok}, usage, "unknown option --chp; did you mean --chip?"},
        {{"-x", ok}, usage, "unknown option -x"},
        {{"--\n--x", ok}, usage, "unknown option --\\x0A--x"},
        {{"--machine", "pc\r98", ok}, usage, "bad value for --machine: 'pc\\x0D98'"},
        {{"--card", "10EC-8139", ok}, usage, "bad value for --card: '10EC-8139'"},
        {{"--card", "10EC@E001:8139", ok}, usage, "bad value for --card: '10EC@E001:8139'"},
        {{"--card", "10EC:8139@", ok}, usage, "bad value for --card"},
        {{"--card", ":", ok}, usage, "bad value for --card"},
        {{"--card", "10EC:8139,27-pin", ok}, usage, "bad value for --card: '10EC:8139,27-pin'"},
        {{"--card", "10EC:8139,28-pin", "--chip", "at29c512", ok},
         usage,
         "the at29c512 does not fit a 28-pin socket (it takes a 27c256 or a 27c512)"},
        {{"--machine", "pc89", ok}, usage, "bad value for --machine: 'pc89' (wants pc98 or ibm); did you mean pc98?"},
        {{"--keys", "\\q", ok}, usage, "unknown escape \\q"},
        {{"--keys", "\\x4", ok}, usage, "\\x wants two hexadecimal digits"},
        {{"--fault", "stuck:10:0:1", ok}, usage, "bad value for --fault"},
        {{"--card", "10EC:8139", "--no-card", ok}, usage, "contradict"},
        {{"--max-instructions"}, usage, "option --max-instructions wants a value"},
        {{"--raw=yes", ok}, usage, "option --raw takes no value"},
        {{}, usage, "no program given"},
        {{""}, usage, "the program's name is empty"},
        {{"--chip", "27c999", ok}, usage, "no chip model named '27c999' (see --list-chips)"},
        {{"--chip", "27C265", ok}, usage, "no chip model named '27C265' (see --list-chips); did you mean 27c256?"},
        {{"--chip", "", ok}, usage, "option --chip wants a chip model's name (see --list-chips), not an empty one"},
        {{"--drive", "", ok}, usage, "option --drive wants a folder name, not an empty one"},
        {{"--stats=", ok}, usage, "option --stats wants a file name, not an empty one"},
        {{"--chip-card", "0", ok}, usage, "bad value for --chip-card"},
        {{"--chip-card", "2", ok}, usage, "--chip-card 2: the machine has 1 card"},
        {{"--card", "8086:1229", "--chip-card", "1", ok}, usage, "card 1 (8086:1229) is no RTL8139-family card"},
        {{"--trace", file("same").string(), "--stats", file("same").string(), ok},
         usage,
         "--stats names " + file("same").string() + ", a file another output option names too"},
        // Input that cannot be read or used.
        {{file("MISSING.COM").string()}, unreadable, "cannot read " + file("MISSING.COM").string() + ": No such file"},
        {{file("FIFO").string()}, unreadable, "cannot read " + file("FIFO").string() + ": it is no regular file"},
        {{file("dir").string()}, unreadable, "cannot read " + file("dir").string() + ": it is a directory"},
        {{big}, unreadable, "cannot read " + big + ": it holds 65281 bytes, more than a .COM's 65280"},
        {{"--rom", file("FIFO").string(), ok},
         unreadable,
         "cannot read " + file("FIFO").string() + ": it is no regular file"},
        {{"--chip", "27c64", "--rom", file("BIG.ROM").string(), ok},
         unreadable,
         "it holds 8193 bytes, more than the 27c64's 8192"},
        {{"--drive", missing_dir, ok}, unreadable, "the drive folder " + missing_dir + " is not a directory"},
        // Output that cannot be written.
        {{"--stats", missing_dir + "/stats.txt", ok},
         unwritable,
         "cannot write " + missing_dir + "/stats.txt (--stats): No such file"},
        {{"--save-rom", file("dir").string(), ok},
         unwritable,
         "cannot write " + file("dir").string() + " (--save-rom): Is a directory"},
        {{"--trace", missing_dir + "/t", ok}, unwritable, "(--trace)"},
        {{"--stdout", missing_dir + "/o", ok}, unwritable, "(--stdout)"},
        {{"--stderr", missing_dir + "/e", ok}, unwritable, "(--stderr)"},
        {{"--stats", file("FIFO").string(), ok}, unwritable, "cannot write " + file("FIFO").string() + " (--stats)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // A FIFO waited on would hang the run: `timeout` turns that into 124.
        std::vector<std::string> args = {"/usr/bin/timeout", "20", PC98RUN_EXE, "--drive", drive().string()};
        // The case's arguments follow the fixture's --drive, so in the cases about --drive the
        // option stands twice, and the complaint must be about the second one.
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_one_complaint(e2e::spawn(args, folder_), c.exit_code, c.says);
    }
}

TEST_F(Pc98run, an_output_that_cannot_be_written_runs_nothing_and_leaves_nothing) {
    // The guest prints a word, so an empty standard output below proves that it never started.
    const std::string talk = put("TALK.COM", tiny_com::writes_then_exit({{dos_standard_output, "ran\r\n"}}));
    // The first two outputs could be written and the third can't. Whatever was done to try the
    // first two must leave no trace, or the refused run would litter the folder with empty files.
    const e2e::Spawned r = run({"--stats", file("stats.txt").string(), "--save-rom", file("chip.bin").string(),
                                "--trace", file("no-such-dir/trace.txt").string(), talk});
    expect_one_complaint(r, pc98run::unwritable_output_exit_code, "(--trace)");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));
    EXPECT_FALSE(std::filesystem::exists(file("chip.bin")));

    // The check changes no file that is there: a run refused keeps it whole.
    put("stats.txt", "kept");
    // Here the output is fine and the ROM image is missing, so the refusal comes from the input
    // side. The stats file already exists and must not have been truncated by the check that it
    // can be written.
    EXPECT_EQ(run({"--stats", file("stats.txt").string(), "--rom", file("MISSING").string(), talk}).exit_code,
              pc98run::unreadable_input_exit_code);
    EXPECT_EQ(read("stats.txt"), "kept");
}

TEST_F(Pc98run, help_version_and_chip_list_go_to_standard_output) {
    const e2e::Spawned help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("usage: pc98run [options] PROGRAM.COM [ARGUMENT...]\n"));
    // Each option is looked for at the start of a help line, with a space behind it. Without that
    // space --chip would be found in --chip-card, and --no-card or --rom could be matched by mere
    // mentions in the text.
    for (const char* option :
         {"--drive",      "--chip",        "--chip-card", "--rom",   "--save-rom",         "--card",
          "--no-card",    "--no-pci-bios", "--machine",   "--keys",  "--type-ahead",       "--trace",
          "--stdout",     "--stderr",      "--raw",       "--stats", "--max-instructions", "--quiet",
          "--list-chips", "--disk-free",   "--memory",    "--fault", "--wait-ns",          "--version",
          "--help, -h"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    // The exit codes must be listed as lines of their own, so a number that appears inside a
    // description doesn't count.
    for (const char* code : {"\n  64  ", "\n  66  ", "\n  70  ", "\n  73  "})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
    EXPECT_NE(help.out.find("EPROG64.COM, EPROG256.COM"), std::string::npos)
        << "the programs that look for Accton first";
    EXPECT_EQ(run({"-h"}).out, help.out);

    const e2e::Spawned version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("pc98run ")) << version.out;
    // One line and no more, by the same first-newline-is-last test as for complaints; the prefix
    // check before it rules out empty output.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;

    // The list goes to standard output, and the space after each name makes the match end where
    // the name ends.
    const e2e::Spawned chips = run({"--list-chips"});
    EXPECT_EQ(chips.exit_code, 0);
    for (const char* chip : {"none ", "rom ", "27c512 "}) EXPECT_NE(chips.out.find(chip), std::string::npos) << chip;
}

TEST_F(Pc98run, pc98runs_line_begins_a_line_of_its_own_after_a_guest_line_left_open) {
    // "half" without a line end, then HLT: the run breaks off.
    const std::string on_stderr =
        put("ERR.COM", tiny_com::writes_then({{dos_standard_error, "half"}}, {0xF4, 0x90, 0x90, 0x90, 0x90}));
    // The guest leaves "half" open and halts; the NOPs behind the HLT never run. The newline
    // between the two texts is therefore pc98run's.
    const e2e::Spawned r = run({on_stderr});
    EXPECT_EQ(r.exit_code, broken_run_exit_code);
    EXPECT_TRUE(r.err.starts_with("half\npc98run: the program halted")) << r.err;

    // With both streams on one file, a line left open on standard output counts too.
    const std::string on_stdout =
        put("OUT.COM", tiny_com::writes_then({{dos_standard_output, "half"}}, {0xF4, 0x90, 0x90, 0x90, 0x90}));
    // In sh -c the words after the script become $0, $1 and $2: the executable, the drive folder
    // and the program. The 2>&1 sends standard error where standard output goes, and exec puts
    // pc98run in the shell's place, so the exit code is its own.
    const e2e::Spawned both = e2e::spawn(
        {"/bin/sh", "-c", "exec \"$0\" --drive \"$1\" \"$2\" 2>&1", PC98RUN_EXE, drive().string(), on_stdout}, folder_);
    EXPECT_EQ(both.exit_code, broken_run_exit_code);
    EXPECT_TRUE(both.out.starts_with("half\npc98run: the program halted")) << both.out;

    // A line the guest ended gets no blank line after it.
    const std::string ended =
        put("END.COM", tiny_com::writes_then({{dos_standard_error, "whole\r\n"}}, {0xF4, 0x90, 0x90, 0x90, 0x90}));
    // A blank line would show as a second newline before the prefix. The run in the failure
    // message is started only if the check fails.
    EXPECT_TRUE(run({ended}).err.starts_with("whole\r\npc98run: the program halted")) << run({ended}).err;
}

TEST_F(Pc98run, exit_code_is_the_programs_and_int_20h_or_ret_end_with_0) {
    // 42 is neither 0 nor one of the codes the help lists for pc98run itself, so it can only have
    // come from the guest.
    EXPECT_EQ(run({put("E42.COM", tiny_com::exit_with(42))}).exit_code, 42);
    const e2e::Spawned int20 = run({put("I20.COM", {0xCD, 0x20})});
    EXPECT_EQ(int20.exit_code, 0);
    EXPECT_EQ(int20.err, "");
    // RET pops the 0 word DOS leaves on the stack: to PSP:0000, INT 20h.
    const e2e::Spawned ret = run({put("RET.COM", {0xC3})});
    EXPECT_EQ(ret.exit_code, 0);
    EXPECT_EQ(ret.err, "");
}

TEST_F(Pc98run, keys_are_pressed_one_per_wait_and_then_run_out) {
    // These guests end with the last key they read as their exit code, which is how the tests
    // below see which key arrived.
    const std::string one = put("KEY1.COM", tiny_com::read_keys_then_exit_with_last(1));
    const std::string two = put("KEY2.COM", tiny_com::read_keys_then_exit_with_last(2));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // The doubled backslashes are C++'s: pc98run receives \e, \x03 and \r as typed and decodes
    // them itself. In the case with two --keys options the keys add up: A is read first and C
    // second. If the second option replaced the first, the guest would run out of keys at its
    // second read.
    const std::vector<Case> cases = {
        {{"--keys", "A", one}, 'A'},
        {{"--keys", "\\e", one}, 0x1B},
        {{"--keys", "\\x03", one}, 0x03},
        {{"--keys", "\\r", one}, '\r'},
        {{"--keys", "\\\\", one}, '\\'},
        {{"--keys", "AB", two}, 'B'},
        {{"--keys", "A", "--keys", "C", two}, 'C'},
        // 0Ch discards the type-ahead, never a --keys key.
        {{"--type-ahead", "xyz", "--keys", "A", one}, 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"--chip", "rom"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::Spawned r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // One key for two reads: the first read gets A, and the second must end the run instead of
    // waiting for a key that can't come.
    expect_one_complaint(run({"--chip", "rom", "--keys", "A", two}), broken_run_exit_code,
                         "no key left for the program (--keys ran out and standard input is no terminal)");
    // The type-ahead is discarded before the read, so with no --keys the guest is left without a
    // key, even though an A was waiting.
    expect_one_complaint(run({"--chip", "rom", "--type-ahead", "A", one}), broken_run_exit_code, sim::no_key_error);
    // Without --chip, a program pc98run does not know that never reaches
    // the chip gets no word about it.
    const e2e::Spawned fallback = run({"--keys", "A", one});
    EXPECT_EQ(own_lines(fallback.err), std::vector<std::string>{});
}

TEST_F(Pc98run, line_input_reads_the_hosts_standard_input) {
    // 3Fh on handle 0 into a buffer past the code, then 40h of what came
    // on handle 1, then exit 0: mov ah,3Fh; xor bx,bx; mov cx,32; mov dx,buf;
    // int 21h; mov cx,ax; mov ah,40h; inc bx; int 21h.
    Bytes code = {0xB4, 0x3F, 0x31, 0xDB, 0xB9, 0x20, 0x00, 0xBA, 0x00, 0x02,
                  0xCD, 0x21, 0x89, 0xC1, 0xB4, 0x40, 0x43, 0xCD, 0x21};
    tiny_com::append(code, tiny_com::exit_with(0));
    // Ten bytes in two lines. The guest asks for 32, so both lines would fit, and what stops the
    // read after five bytes is the end of the first line.
    put("input.txt", Bytes{'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', '\n'});
    const e2e::Spawned r =
        e2e::spawn({PC98RUN_EXE, "--drive", drive().string(), put("ECHO.COM", code)}, folder_, file("input.txt"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "one\r\n");  // a line at a time, as DOS's cooked console gives it
}

// A guest with a known number of steps, so that the counters can be compared exactly, while
// figures that depend on the host's speed need only be above zero.
TEST_F(Pc98run, stats_count_every_instruction_and_port_write) {
    const std::string wait = put("WAIT.COM", tiny_com::wait_loop(1000));
    const e2e::Spawned r = run({"--stats", file("stats.txt").string(), "--wait-ns", "1000", wait});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Looked up with [], a key that is absent gives an empty string: the comparison fails, and
    // atof makes 0 of it, which fails the checks against zero as well.
    std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
    EXPECT_EQ(stats["instructions"], "2004");
    EXPECT_EQ(stats["wait_writes"], "1000");
    EXPECT_EQ(stats["port_writes"], "1000");
    EXPECT_EQ(stats["port_reads"], "0");
    // 1000 wait writes at the 1000 ns set by --wait-ns are 1,000,000 ns, or 1000 us; at the usual
    // 600 ns the figure would be 600. The ratio below is 2004 / 1000.
    EXPECT_EQ(stats["virtual_us"], "1000.000");
    EXPECT_EQ(stats["instructions_per_wait_write"], "2.004");
    EXPECT_EQ(stats["chip_warnings"], "0");
    EXPECT_GT(atof(stats["wall_ms"].c_str()), 0.0);
    EXPECT_GT(atof(stats["wait_writes_per_second"].c_str()), 0.0);
}

// mov dx,E0D4h; then for each byte: out dx,eax of CE# and WE# low with the
// data (a programming pulse of one wait write, 0.6 us: far too short for
// a 27C64), WE# high; at the end everything high; exit 0.
Bytes short_pulses(uint32_t bytes) {
    Bytes code = {0xBA, 0xD4, 0xE0};
    // Each byte takes 18 bytes of code: two MOV and OUT pairs of 8 and one wait write of 2. A .COM
    // of 65280 bytes therefore holds some 3,600 pulses; 25 of them take 450 bytes.
    for (uint32_t address = 0; address < bytes; ++address) {
        // The two words differ in bit 18 alone, which is WE#: 000A0000h pulls it low and 000E0000h
        // lets it go, while the other control lines stay as they are.
        for (uint32_t control : {0x000A0000u, 0x000E0000u}) {
            tiny_com::append(code, {0x66, 0xB8});
            // The address fills the low bits, so it must stay below 20000h or it would run into
            // the control bits. The top byte, the data, is left at 00h.
            tiny_com::append(code, tiny_com::imm32(control | address));
            tiny_com::append(code, {0x66, 0xEF});
            // The wait write belongs to the low half alone: it is what gives the pulse its length.
            if (control == 0x000A0000u) tiny_com::append(code, {0xE6, 0x5F});
        }
    }
    // 001E0000h has bits 17 to 20 all set, so the guest ends with the control lines released.
    tiny_com::append(code, {0x66, 0xB8});
    tiny_com::append(code, tiny_com::imm32(0x001E0000u));
    tiny_com::append(code, {0x66, 0xEF});
    tiny_com::append(code, tiny_com::exit_with(0));
    return code;
}

TEST_F(Pc98run, chip_warnings_are_one_line_a_kind_every_one_in_the_warnings_file_and_their_totals_in_the_stats) {
    struct Case {
        uint32_t pulses;
        std::string line;  // the one warning line
    };
    // The pulse of 0.6 us is told as 0 us. With 25 pulses of the same length the worst one is the
    // first, so byte 0000h is named in both cases, and the wording changes from "once" to a count.
    const std::vector<Case> cases = {
        {1, "warning: short-pulse once: programming pulse 0 us, needs at least 95 us, at byte 0000h"},
        {25, "warning: short-pulse 25 times: worst programming pulse 0 us, needs at least 95 us, at byte 0000h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulses);
        const e2e::Spawned r = run({"--chip", "27c64", "--stats", file("stats.txt").string(), "--warnings",
                                    file("warnings.txt").string(), put("PULSE.COM", short_pulses(c.pulses))});
        EXPECT_EQ(r.exit_code, 0);
        // Without --quiet pc98run writes other lines too, so the warning lines are picked out
        // before they are counted.
        std::vector<std::string> warnings;
        for (const std::string& line : own_lines(r.err))
            if (line.starts_with("warning:")) warnings.push_back(line);
        EXPECT_EQ(warnings, std::vector<std::string>{c.line}) << r.err;
        EXPECT_TRUE(contains(own_lines(r.err), "chip warnings: " + std::to_string(c.pulses) + " short-pulse")) << r.err;
        const std::string listed = read("warnings.txt");
        // One line a warning, with nothing gathered together. Both cases use the same file, so 25
        // lines rather than 26 also show that the second run started it afresh.
        EXPECT_EQ(static_cast<uint32_t>(std::count(listed.begin(), listed.end(), '\n')), c.pulses) << listed;
        char last[64];
        // The pulses go to addresses from 0 up, so the last of 25 is at byte 0018h. The text is at
        // most 49 characters long here, within the 64 of the buffer.
        snprintf(last, sizeof last, "short-pulse: 27C64: byte %04Xh: programming pulse", c.pulses - 1);
        EXPECT_NE(listed.find(last), std::string::npos) << listed;
        std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
        EXPECT_EQ(stats["chip_warnings"], std::to_string(c.pulses));
        EXPECT_EQ(stats["chip_warnings_short_pulse"], std::to_string(c.pulses));
        EXPECT_EQ(stats["timing_warnings"], std::to_string(c.pulses));
    }
}

TEST_F(Pc98run, guest_text_reaches_the_host_as_utf8_unless_raw) {
    // ソ表ｱ, an escape sequence, CR LF; the first character's lead byte in a
    // write of its own.
    const std::string sjis = "\x83\x5C\x95\x5C\xB1\x1B[7m\r\n";
    // Each of the three characters becomes three bytes, the one-byte B1h included, while the
    // escape sequence and CR LF pass unchanged. Both two-byte characters end in 5Ch, a backslash
    // in ASCII, so a trail byte taken for a character of its own would show.
    const std::string utf8 = "\xE3\x82\xBD\xE8\xA1\xA8\xEF\xBD\xB1\x1B[7m\r\n";
    // On standard output the first write ends after the lead byte 83h, so the conversion must hold
    // it until the next write brings 5Ch. On standard error the same text comes in one piece, and
    // both must give the same result.
    const std::string text = put("SJIS.COM", tiny_com::writes_then_exit({{dos_standard_output, sjis.substr(0, 1)},
                                                                         {dos_standard_output, sjis.substr(1)},
                                                                         {dos_standard_error, sjis}}));

    const e2e::Spawned converted = run({text});
    EXPECT_EQ(converted.exit_code, 0);
    EXPECT_EQ(converted.out, utf8);
    EXPECT_EQ(converted.err, utf8);

    const e2e::Spawned raw = run({"--raw", text});
    EXPECT_EQ(raw.out, sjis);
    EXPECT_EQ(raw.err, sjis);

    // Files named by --stdout and --stderr get the guest's bytes as they are, even without --raw,
    // and the host's own streams then stay empty.
    const e2e::Spawned to_files =
        run({"--stdout", file("out.bin").string(), "--stderr", file("err.bin").string(), text});
    EXPECT_EQ(to_files.out, "");
    EXPECT_EQ(to_files.err, "");
    EXPECT_EQ(read("out.bin"), sjis);
    EXPECT_EQ(read("err.bin"), sjis);
}

TEST_F(Pc98run, the_chip_starts_as_told_and_is_saved_at_the_end) {
    // The guest ends at once and never touches the chip, so what is saved is what the chip started
    // with.
    const Bytes quit = tiny_com::exit_with(0);
    put("START.ROM", Bytes{0x11, 0x22, 0x33});
    struct Case {
        const char* com_name;
        std::vector<std::string> options;
        size_t size;
        Bytes head;  // the first bytes; the rest is the reader pattern or FFh
        bool pattern;
    };
    // The program's name, in either case, picks the chip and its contents: 64 KiB for EPDMP512.COM
    // and 8 KiB for epdump64.com, both with the pattern. A name pc98run doesn't know gets 64 KiB
    // of FFh. --rom takes the pattern's place, and as START.ROM has three bytes, the FFh in fourth
    // place is the first byte beyond the image.
    const std::vector<Case> cases = {
        {"EPDMP512.COM", {}, 0x10000, {0x00, 0x07, 0x0E}, true},
        {"epdump64.com", {}, 0x2000, {0x00, 0x07}, true},
        {"EPDMP512.COM", {"--rom", file("START.ROM").string()}, 0x10000, {0x11, 0x22, 0x33, 0xFF}, false},
        {"OTHER.COM", {}, 0x10000, {0xFF}, false},
        {"OTHER.COM",
         {"--chip", "27C256", "--rom", file("START.ROM").string()},
         0x8000,
         {0x11, 0x22, 0x33, 0xFF},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.com_name) + " " + testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--save-rom", file("saved.rom").string(), put(c.com_name, quit)});
        ASSERT_EQ(run(args).exit_code, 0);
        const std::string saved = read("saved.rom");
        // An ASSERT, because the checks below index into the saved bytes up to the last one.
        ASSERT_EQ(saved.size(), c.size);
        // The cast is needed where char is signed: an FFh byte would otherwise compare as -1.
        for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(saved[i]), c.head[i]) << i;
        const size_t n = c.size - 1;
        // The pattern is n * 7 plus n's high byte, cut to 8 bits: 0, 7, 0Eh at the start. The last
        // byte comes to F8h at n = FFFFh and to 18h at n = 1FFFh, so neither can be confused with
        // an erased FFh.
        const uint8_t last = c.pattern ? static_cast<uint8_t>(n * 7 + (n >> 8)) : 0xFF;
        EXPECT_EQ(static_cast<uint8_t>(saved[n]), last);
    }
}

TEST_F(Pc98run, trace_file_holds_every_port_access_after_a_header_naming_the_machine) {
    // out 5Fh twice; mov dx,E0D4h; mov eax,00060000h; out dx,eax; mov dl,D7h; in al,dx; exit.
    Bytes code = {0xE6, 0x5F, 0xE6, 0x5F, 0xBA, 0xD4, 0xE0, 0x66, 0xB8};
    tiny_com::append(code, tiny_com::imm32(0x00060000));
    // DL alone changes, from D4h to D7h, so the read is of E0D7h, the top byte of the register at
    // E0D4h and thus the data lines. The word written before selects address 0 for reading, where
    // the ROM holds A5h.
    tiny_com::append(code, {0x66, 0xEF, 0xB2, 0xD7, 0xEC});
    tiny_com::append(code, tiny_com::exit_with(0));
    put("ROM.BIN", Bytes{0xA5});
    const e2e::Spawned r = run({"--quiet", "--trace", file("trace.txt").string(), "--chip", "rom", "--rom",
                                file("ROM.BIN").string(), put("T.COM", code)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string trace = read("trace.txt");
    // None of the machine options is given apart from the chip, so the header must spell out the
    // defaults: a later reader of the trace needs them to make sense of the accesses.
    EXPECT_TRUE(
        trace.starts_with("# pc98run trace 1\n"
                          "# machine pc98, PCI BIOS, cards 10EC:8139@0000E001, chip rom, wait port 600 ns\n"
                          "# chip rom (--chip) in the socket of card 1, 10EC:8139 at I/O E000h (where a "
                          "Realtek-first card search settles)\n"))
        << trace;
    std::string accesses;
    size_t start = 0;
    // Header lines start with # and are left out; the rest is joined in order. Here end is one
    // past a line's newline, so the walk relies on the trace ending with one.
    while (start < trace.size()) {
        const size_t end = trace.find('\n', start) + 1;
        if (trace[start] != '#') accesses += trace.substr(start, end - start);
        start = end;
    }
    // Wait-port writes in a row are folded into one line with their count, while other accesses
    // keep a line each with width, port and value. The exit through DOS adds no line.
    EXPECT_EQ(accesses, "wait 2\nout32 E0D4 00060000\nin8   E0D7 A5\n");
}

}  // namespace
