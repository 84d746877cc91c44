// pc98run as a user runs it: the executable, its options, its streams and
// its exit codes, on DOSTEST.COM and on tiny .COM files made here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>

#include "tests/e2e/spawn.h"
#include "tests/e2e/tiny_com.h"

#ifndef PC98RUN_EXE
#error "PC98RUN_EXE (the pc98run executable) must be defined"
#endif
#ifndef PC98_DOS_DIR
#error "PC98_DOS_DIR (the build's folder of .COM files) must be defined"
#endif

namespace {

using tiny_com::Bytes;

class Pc98run : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pc98run-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::create_directory(drive());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path drive() const { return folder_ / "drive"; }
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }

    std::string put(const std::string& name, const Bytes& bytes) const {
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return file(name).string();
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // pc98run with `args`, the drive folder given unless the test gives one.
    e2e::Spawned run(std::vector<std::string> args) const {
        args.insert(args.begin(), {PC98RUN_EXE, "--drive", drive().string()});
        return e2e::spawn(args, folder_);
    }

    std::filesystem::path folder_;
};

// Exactly one line, and it is pc98run's.
void expect_one_complaint(const e2e::Spawned& r, const std::string& part) {
    EXPECT_EQ(r.exit_code, 70);
    EXPECT_TRUE(r.err.starts_with("pc98run: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

std::map<std::string, std::string> stats_of(const std::string& text) {
    std::map<std::string, std::string> stats;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t blank = line.find(' ');
        stats[line.substr(0, blank)] = line.substr(blank + 1);
        start = end + 1;
    }
    return stats;
}

TEST_F(Pc98run, dostest_passes_every_check) {
    const std::string dostest = std::string(PC98_DOS_DIR) + "/DOSTEST.COM";
    for (const std::vector<std::string>& args : {std::vector<std::string>{dostest}, {"--keys", "k", dostest, "/K"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const e2e::Spawned r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        constexpr std::string_view closing = " passed, 0 failed\r\n";
        ASSERT_TRUE(r.out.ends_with(closing)) << r.out;
        const size_t line_start = r.out.rfind('\n', r.out.size() - closing.size()) + 1;
        EXPECT_GT(atoi(r.out.c_str() + line_start), 20) << r.out.substr(line_start);
        EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("pc98run:"), std::string::npos) << r.err;
    }
}

TEST_F(Pc98run, a_broken_run_ends_with_70_and_one_line_naming_why) {
    struct Case {
        const char* what;
        Bytes com;
        std::vector<std::string> options;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"invalid opcode", {0x90, 0x0F, 0x0B}, {}, "invalid opcode at 0800:0101 (bytes 0F 0B"},
        {"HLT", {0x90, 0xF4}, {}, "the program halted (HLT at 0800:0101)"},
        {"INT 99h", {0xCD, 0x99}, {}, "INT 99h not served (at 0800:0100)"},
        {"unknown DOS function", {0xB4, 0x2A, 0xCD, 0x21}, {}, "INT 21h function 2Ah not served"},
        {"endless loop", {0xEB, 0xFE}, {"--max-instructions", "1000"}, "instruction limit reached: 1000"},
        {"divide by zero", {0x31, 0xC0, 0xF6, 0xF0}, {}, "CPU exception 00h (divide error) at 0800:0102"},
        {"read past the A20 wrap", {0x66, 0xB8, 0x00, 0x00, 0x20, 0x00, 0x67, 0x8A, 0x00}, {},
         "memory read outside the first megabyte and its A20 wrap, at linear address 208000h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.push_back(put("BROKEN.COM", c.com));
        const e2e::Spawned r = run(args);
        expect_one_complaint(r, c.says);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Pc98run, a_bad_command_line_ends_with_70_and_one_line) {
    const std::string com = put("OK.COM", tiny_com::exit_with(0));
    put("BIG.ROM", Bytes(8193, 0));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--card", "10EC-8139", com}, "bad value for --card: 10EC-8139"},
        {{"--machine", "mac", com}, "bad value for --machine"},
        {{"--keys", "\\q", com}, "unknown escape \\q"},
        {{"--fault", "stuck:10:0:1", com}, "bad value for --fault"},
        {{"--card", "10EC:8139", "--no-card", com}, "contradict"},
        {{"--max-instructions"}, "option --max-instructions wants a value"},
        {{}, "no program given"},
        {{file("MISSING.COM").string()}, "cannot read " + file("MISSING.COM").string()},
        {{"--chip", "27c999", com}, "no chip model named 27c999"},
        {{"--drive", file("NO-SUCH-DIR").string(), com}, "the drive folder " + file("NO-SUCH-DIR").string() + " is not a directory"},
        {{"--chip", "27c64", "--rom", file("BIG.ROM").string(), com}, "holds 8193 bytes, more than the 27c64's 8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        expect_one_complaint(run(c.args), c.says);
    }
}

TEST_F(Pc98run, exit_code_is_the_programs_and_int_20h_or_ret_end_with_0) {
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
    const std::string one = put("KEY1.COM", tiny_com::read_keys_then_exit_with_last(1));
    const std::string two = put("KEY2.COM", tiny_com::read_keys_then_exit_with_last(2));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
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
        const e2e::Spawned r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err, "");
    }
    expect_one_complaint(run({"--keys", "A", two}),
                         "no key left for the program (--keys ran out and standard input is no terminal)");
    expect_one_complaint(run({"--type-ahead", "A", one}), "no key left for the program");
}

TEST_F(Pc98run, line_input_reads_the_hosts_standard_input) {
    // 3Fh on handle 0 into a buffer past the code, then 40h of what came
    // on handle 1, then exit 0: mov ah,3Fh; xor bx,bx; mov cx,32; mov dx,buf;
    // int 21h; mov cx,ax; mov ah,40h; inc bx; int 21h.
    Bytes com = {0xB4, 0x3F, 0x31, 0xDB, 0xB9, 0x20, 0x00, 0xBA, 0x00, 0x02, 0xCD, 0x21,
                 0x89, 0xC1, 0xB4, 0x40, 0x43, 0xCD, 0x21};
    tiny_com::append(com, tiny_com::exit_with(0));
    put("input.txt", {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', '\n'});
    const e2e::Spawned r = e2e::spawn({PC98RUN_EXE, "--drive", drive().string(), put("ECHO.COM", com)}, folder_,
                                      file("input.txt"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "one\r\n");  // a line at a time, as DOS's cooked console gives it
}

TEST_F(Pc98run, stats_count_every_instruction_and_port_write) {
    const std::string com = put("WAIT.COM", tiny_com::wait_loop(1000));
    const e2e::Spawned r = run({"--stats", file("stats.txt").string(), "--wait-ns", "1000", com});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
    EXPECT_EQ(stats["instructions"], "2004");
    EXPECT_EQ(stats["wait_writes"], "1000");
    EXPECT_EQ(stats["port_writes"], "1000");
    EXPECT_EQ(stats["port_reads"], "0");
    EXPECT_EQ(stats["virtual_us"], "1000.000");
    EXPECT_EQ(stats["instructions_per_wait_write"], "2.004");
    EXPECT_EQ(stats["chip_warnings"], "0");
    EXPECT_GT(atof(stats["wall_ms"].c_str()), 0.0);
    EXPECT_GT(atof(stats["wait_writes_per_second"].c_str()), 0.0);
}

TEST_F(Pc98run, chip_warnings_end_the_run_on_standard_error_and_in_the_stats) {
    // One programming pulse of one wait write (0.6 us) on a 27C64: far too
    // short. mov dx,E0D4h; then out dx,eax of: CE# and WE# low (data 00h at
    // 0000h), WE# high, everything high.
    Bytes com = {0xBA, 0xD4, 0xE0};
    for (uint32_t word : {0x000A0000u, 0x000E0000u, 0x001E0000u}) {
        tiny_com::append(com, {0x66, 0xB8});
        tiny_com::append(com, tiny_com::imm32(word));
        tiny_com::append(com, {0x66, 0xEF});
        if (word == 0x000A0000u) tiny_com::append(com, {0xE6, 0x5F});
    }
    tiny_com::append(com, tiny_com::exit_with(0));
    const e2e::Spawned r = run({"--chip", "27c64", "--stats", file("stats.txt").string(), put("PULSE.COM", com)});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err.starts_with("pc98run: warning: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    std::map<std::string, std::string> stats = stats_of(read("stats.txt"));
    EXPECT_EQ(stats["chip_warnings"], "1");
    EXPECT_EQ(stats["timing_warnings"], "1");
}

TEST_F(Pc98run, guest_text_reaches_the_host_as_utf8_unless_raw) {
    // ソ表ｱ, an escape sequence, CR LF; the first character's lead byte in a
    // write of its own.
    const std::string sjis = "\x83\x5C\x95\x5C\xB1\x1B[7m\r\n";
    const std::string utf8 = "\xE3\x82\xBD\xE8\xA1\xA8\xEF\xBD\xB1\x1B[7m\r\n";
    const std::string com = put("SJIS.COM", tiny_com::writes_then_exit({{1, sjis.substr(0, 1)}, {1, sjis.substr(1)}, {2, sjis}}));

    const e2e::Spawned converted = run({com});
    EXPECT_EQ(converted.exit_code, 0);
    EXPECT_EQ(converted.out, utf8);
    EXPECT_EQ(converted.err, utf8);

    const e2e::Spawned raw = run({"--raw", com});
    EXPECT_EQ(raw.out, sjis);
    EXPECT_EQ(raw.err, sjis);

    const e2e::Spawned to_files = run({"--stdout", file("out.bin").string(), "--stderr", file("err.bin").string(), com});
    EXPECT_EQ(to_files.out, "");
    EXPECT_EQ(to_files.err, "");
    EXPECT_EQ(read("out.bin"), sjis);
    EXPECT_EQ(read("err.bin"), sjis);
}

TEST_F(Pc98run, the_chip_starts_as_told_and_is_saved_at_the_end) {
    const Bytes quit = tiny_com::exit_with(0);
    put("START.ROM", {0x11, 0x22, 0x33});
    struct Case {
        const char* com_name;
        std::vector<std::string> options;
        size_t size;
        Bytes head;  // the first bytes; the rest is the reader pattern or FFh
        bool pattern;
    };
    const std::vector<Case> cases = {
        {"EPDMP512.COM", {}, 0x10000, {0x00, 0x07, 0x0E}, true},
        {"epdump64.com", {}, 0x2000, {0x00, 0x07}, true},
        {"EPDMP512.COM", {"--rom", file("START.ROM").string()}, 0x10000, {0x11, 0x22, 0x33, 0xFF}, false},
        {"OTHER.COM", {}, 0x10000, {0xFF}, false},
        {"OTHER.COM", {"--chip", "27c256", "--rom", file("START.ROM").string()}, 0x8000, {0x11, 0x22, 0x33, 0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.com_name) + " " + testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--save-rom", file("saved.rom").string(), put(c.com_name, quit)});
        ASSERT_EQ(run(args).exit_code, 0);
        const std::string saved = read("saved.rom");
        ASSERT_EQ(saved.size(), c.size);
        for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(saved[i]), c.head[i]) << i;
        const size_t n = c.size - 1;
        const uint8_t last = c.pattern ? static_cast<uint8_t>(n * 7 + (n >> 8)) : 0xFF;
        EXPECT_EQ(static_cast<uint8_t>(saved[n]), last);
    }
}

TEST_F(Pc98run, trace_file_holds_every_port_access) {
    // out 5Fh twice; mov dx,E0D4h; mov eax,00060000h; out dx,eax; mov dl,D7h; in al,dx; exit.
    Bytes com = {0xE6, 0x5F, 0xE6, 0x5F, 0xBA, 0xD4, 0xE0, 0x66, 0xB8};
    tiny_com::append(com, tiny_com::imm32(0x00060000));
    tiny_com::append(com, {0x66, 0xEF, 0xB2, 0xD7, 0xEC});
    tiny_com::append(com, tiny_com::exit_with(0));
    put("ROM.BIN", {0xA5});
    const e2e::Spawned r =
        run({"--trace", file("trace.txt").string(), "--chip", "rom", "--rom", file("ROM.BIN").string(), put("T.COM", com)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string trace = read("trace.txt");
    EXPECT_TRUE(trace.starts_with("# pc98run trace 1\n# machine pc98, PCI BIOS, cards 10EC:8139@0000E001, chip rom, wait port 600 ns\n"))
        << trace;
    std::string accesses;
    size_t start = 0;
    while (start < trace.size()) {
        const size_t end = trace.find('\n', start) + 1;
        if (trace[start] != '#') accesses += trace.substr(start, end - start);
        start = end;
    }
    EXPECT_EQ(accesses, "wait 2\nout32 E0D4 00060000\nin8   E0D7 A5\n");
}

TEST_F(Pc98run, help_and_chip_list_go_to_standard_output) {
    const e2e::Spawned help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: pc98run [options] PROGRAM.COM [ARGUMENT...]\n"));
    for (const char* option : {"--drive", "--chip", "--rom", "--save-rom", "--card", "--no-card", "--no-pci-bios",
                               "--machine", "--keys", "--type-ahead", "--trace", "--stdout", "--stderr", "--raw",
                               "--stats", "--max-instructions", "--list-chips", "--disk-free", "--memory", "--fault",
                               "--wait-ns"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const e2e::Spawned chips = run({"--list-chips"});
    EXPECT_EQ(chips.exit_code, 0);
    for (const char* chip : {"none ", "rom ", "27c512 "}) EXPECT_NE(chips.out.find(chip), std::string::npos) << chip;
}

}  // namespace
