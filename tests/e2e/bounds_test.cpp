// Every run ends within its bounds, with pc98run's own line: code that
// rewrites itself runs in bounded memory to its instruction limit, DOS's
// work on a call counts against that limit, and the wall-time bound ends
// what is merely slow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "pc98run/errors.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "tests/e2e/pc98run_fixture.h"

namespace {

using tiny_com::Bytes;

// The peak of this process's resident memory, reset to what it holds now
// (Linux keeps the peak in VmHWM; writing 5 to clear_refs resets it).
bool reset_peak_resident_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    return static_cast<bool>(clear);
}
// A figure of /proc/self/status in KiB: VmRSS now, VmHWM the peak.
uint64_t status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

pc98run::ComRunResult run_guest(const Bytes& com, uint64_t max_instructions) {
    const pc98run::CommandLine line = pc98run::parse_command_line({"T.COM"});
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    return pc98run::run_com(*machine, com, {}, pc98run::RunLimits{max_instructions});
}

// mov cs:[0107h],al; inc al; mov bl,0; jmp 0100h: a store into the next
// instruction's immediate, every fourth instruction. The CPU emulator kept
// every translation of it: 552 MB at 2,000,000 instructions, a crash at 1 GB.
const Bytes rewrites_itself = {0x2E, 0xA2, 0x07, 0x01, 0xFE, 0xC0, 0xB3, 0x00, 0xEB, 0xF6};

TEST(Bounds, code_that_rewrites_itself_runs_to_its_limit_in_bounded_memory) {
    constexpr uint64_t limit = 2'000'000;
    constexpr uint64_t bound_kib = 64 * 1024;  // the translations stay within some 10 MB
    const uint64_t before_kib = status_kib("VmRSS");
    if (!reset_peak_resident_memory() || status_kib("VmHWM") > before_kib + bound_kib / 4)
        GTEST_SKIP() << "this kernel does not reset the peak of resident memory";
    const pc98run::ComRunResult r = run_guest(rewrites_itself, limit);
    const uint64_t grown_kib = status_kib("VmHWM") - before_kib;
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(r.instructions, limit);
    EXPECT_EQ(r.error,
              "instruction limit reached: 2000000 instructions executed (--max-instructions); the program "
              "stopped at 0800:0100");
    EXPECT_LT(grown_kib, bound_kib) << "peak memory grew by " << grown_kib << " KiB";
}

// Each pass checks that the byte it stored is the byte the rewritten
// instruction loads, and carries into DX as it goes: 200,000 passes, across
// many drops of the translations, must keep every register and flag.
//   mov ecx,200000; xor dx,dx; xor al,al
//   1: mov cs:[imm],al; mov bl,0 (imm); cmp bl,al; jne fail; add al,1; adc dx,0; loopd 1b
//   cmp dx,200000/256; jne fail; exit 0; fail: exit 1
TEST(Bounds, code_that_rewrites_itself_keeps_its_state_across_the_drops) {
    const Bytes com = {0x66, 0xB9, 0x40, 0x0D, 0x03, 0x00, 0x31, 0xD2, 0x30, 0xC0, 0x2E, 0xA2, 0x0F, 0x01, 0xB3,
                       0x00, 0x38, 0xC3, 0x75, 0x13, 0x04, 0x01, 0x83, 0xD2, 0x00, 0x67, 0xE2, 0xEE, 0x81, 0xFA,
                       0x0D, 0x03, 0x75, 0x05, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    const pc98run::ComRunResult r = run_guest(com, pc98run::default_max_instructions);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, 0);
}

// mov dx,0; mov ah,9; int 21h; jmp 0100h: the string from DS:0000 has no
// '$', so each call shows the whole 64 KiB segment. DOS's work on it counts:
// the limit strikes after 16 calls, not after 250,000.
TEST(Bounds, dos_work_on_a_call_counts_against_the_instruction_limit) {
    const Bytes com = {0xBA, 0x00, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xEB, 0xF7};
    const pc98run::ComRunResult r = run_guest(com, 1'000'000);
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(r.instructions, 16u * 4 - 1) << "stopped before the 16th JMP";
    EXPECT_EQ(r.error,
              "instruction limit reached: 1000000 instructions (--max-instructions), of which 63 executed "
              "and the rest charged for DOS's work on the program's calls; the program stopped at 0800:0107");
}

// A name of 59 folders opened in a loop, and memory cut into blocks of one
// paragraph, then asked for more: each call walks far, and is charged so.
//   mov dx,name; mov ax,3D00h; int 21h; jmp 0100h
//   mov ah,4Ah; mov bx,1000h; int 21h; 1: mov ah,48h; mov bx,1; int 21h; jnc 1b; 2: (the same); jmp 2b
Bytes opens_a_deep_name() {
    Bytes com = {0xBA, 0x0C, 0x01, 0xB8, 0x00, 0x3D, 0xCD, 0x21, 0xEB, 0xF6, 0x00, 0x00};
    std::string name = "A:\\SUB";
    for (int i = 0; i < 57; ++i) name += "\\.";
    name += "\\X.BIN";
    com.insert(com.end(), name.begin(), name.end());
    com.push_back(0);
    return com;
}

TEST(Bounds, path_walks_and_memory_chain_walks_count_against_the_instruction_limit) {
    const Bytes walks_the_chain = {0xB4, 0x4A, 0xBB, 0x00, 0x10, 0xCD, 0x21, 0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD,
                                   0x21, 0x73, 0xF7, 0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD, 0x21, 0xEB, 0xF7};
    for (const Bytes& com : {opens_a_deep_name(), walks_the_chain}) {
        const pc98run::ComRunResult r = run_guest(com, 100'000'000);
        EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
        EXPECT_NE(r.error.find("and the rest charged for DOS's work on the program's calls"), std::string::npos)
            << r.error;
        EXPECT_LT(r.instructions, 100'000u);
    }
}

class WallTime : public e2e::Pc98run {};

// The deep name again: slow calls, each charged, but the largest
// instruction limit lasts longer than the wall-time bound.
TEST_F(WallTime, a_slow_guest_is_ended_by_the_wall_time_bound) {
    std::filesystem::create_directory(file("drive/SUB"));
    const e2e::Spawned r = run({"--max-seconds", "1", "--max-instructions", "10000000000", "--stats",
                                file("stats.txt").string(), put("SLOW.COM", opens_a_deep_name())});
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    const std::vector<std::string> lines = e2e::own_lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("wall-time limit reached: 1 s (--max-seconds), ")) << lines[0];
    // The run's files are written as after any other end.
    const std::map<std::string, std::string> stats = e2e::stats_of(read("stats.txt"));
    EXPECT_LT(std::stod(stats.at("wall_ms")), 3000.0);
}

// A read of standard input that never returns: the emulation cannot look
// at the time, so pc98run's parent ends it, a little after the bound.
//   mov ah,3Fh; mov bx,0; mov cx,10; mov dx,200h; int 21h; exit 0
TEST_F(WallTime, an_emulation_stuck_past_the_bound_is_ended_by_its_parent) {
    const std::filesystem::path fifo = file("input");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR);  // a writer that writes nothing
    ASSERT_GE(writer, 0);
    Bytes com = {0xB4, 0x3F, 0xBB, 0x00, 0x00, 0xB9, 0x0A, 0x00, 0xBA, 0x00, 0x02, 0xCD, 0x21};
    tiny_com::append(com, tiny_com::exit_with(0));
    const std::vector<std::string> args = {PC98RUN_EXE,     "--drive", drive().string(),
                                           "--max-seconds", "1",       put("READ.COM", com)};
    const e2e::Spawned r = e2e::spawn(args, folder_, fifo);
    ::close(writer);
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(e2e::own_lines(r.err),
              std::vector<std::string>{"wall-time limit reached: 1 s (--max-seconds), and the emulation did not stop "
                                       "in 5 s more; the run is broken off"});
}

}  // namespace
