// A guest's output costs bounded memory: the console keeps a window of the
// latest bytes, and pc98run, which streams every byte to the host, keeps
// only a small one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pc98run/host_io.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "sim/console.h"
#include "sim/machine.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

namespace {

size_t kept_bytes(const sim::Console& console) {
    size_t bytes = 0;
    for (const sim::Console::Piece& piece : console.log()) bytes += piece.bytes.size();
    return bytes;
}

// Each byte written, with its channel, as one text: "o" or "e" before each.
std::string tagged(const std::vector<sim::Console::Piece>& log) {
    std::string text;
    for (const sim::Console::Piece& piece : log)
        for (char c : piece.bytes) text += std::string(piece.channel == sim::Channel::out ? "o" : "e") + c;
    return text;
}

TEST(ConsoleWindow, keeps_the_latest_bytes_in_order_and_counts_the_rest) {
    constexpr size_t window = 1000;
    sim::Console console;
    console.keep_at_most(window);
    uint64_t streamed = 0;
    console.on_output = [&](sim::Channel, std::string_view bytes) { streamed += bytes.size(); };
    std::string all_tagged;  // what was written, as tagged() shows a log
    uint64_t written = 0;
    for (int i = 0; i < 5000; ++i) {
        const sim::Channel channel = i % 3 == 0 ? sim::Channel::err : sim::Channel::out;
        const std::string bytes(static_cast<size_t>(1 + i % 97), static_cast<char>('a' + i % 26));
        console.write(channel, bytes);
        for (char c : bytes) all_tagged += std::string(channel == sim::Channel::out ? "o" : "e") + c;
        written += bytes.size();
    }
    const size_t kept = kept_bytes(console);
    EXPECT_LE(kept, 2 * window);
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(console.dropped_bytes() + kept, written);
    EXPECT_EQ(streamed, written);  // the live sink sees every byte, dropped or not
    EXPECT_EQ(tagged(console.log()), all_tagged.substr(all_tagged.size() - 2 * kept));
    std::string out;
    for (const sim::Console::Piece& piece : console.log())
        if (piece.channel == sim::Channel::out) out += piece.bytes;
    EXPECT_EQ(console.out(), out);
}

TEST(ConsoleWindow, a_write_larger_than_the_window_keeps_its_end_alone) {
    sim::Console console;
    console.write(sim::Channel::err, "older");
    console.keep_at_most(64);
    console.write(sim::Channel::out, std::string(100, 'x') + "the end");
    ASSERT_EQ(console.log().size(), 1u);
    EXPECT_EQ(console.log()[0].channel, sim::Channel::out);
    EXPECT_EQ(console.log()[0].bytes, std::string(57, 'x') + "the end");
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.dropped_bytes(), 5u + 43u);
}

TEST(ConsoleWindow, shrinking_the_window_drops_the_oldest_and_nothing_kept_is_nothing_kept) {
    sim::Console console;
    console.write(sim::Channel::out, std::string(300, 'o'));
    console.write(sim::Channel::err, std::string(300, 'e'));
    console.keep_at_most(100);  // a piece's bookkeeping counts too
    ASSERT_EQ(console.log().size(), 1u);
    const size_t kept = kept_bytes(console);
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 100u);
    EXPECT_EQ(console.err(), std::string(kept, 'e'));
    EXPECT_EQ(console.dropped_bytes(), 600u - kept);
    console.keep_at_most(0);
    console.write(sim::Channel::out, "gone");
    EXPECT_TRUE(console.log().empty());
    EXPECT_EQ(console.dropped_bytes(), 604u);
}

TEST(ConsoleWindow, by_default_a_run_the_tests_compare_is_kept_whole) {
    sim::Console console;
    for (int i = 0; i < 64; ++i)
        console.write(i % 2 ? sim::Channel::err : sim::Channel::out, std::string(0x10000, 'z'));
    EXPECT_EQ(kept_bytes(console), 64u * 0x10000);
    EXPECT_EQ(console.dropped_bytes(), 0u);
}

// mov bp,64; 1: mov ah,40h; mov bx,1; mov cx,0FFFFh; xor dx,dx; int 21h;
// dec bp; jnz 1b; exit 0: 64 writes of DS:0000-FFFE to standard output.
TEST(ConsoleWindow, pc98run_streams_all_the_output_and_keeps_little) {
    constexpr uint16_t writes = 64;
    constexpr uint64_t bytes_per_write = 0xFFFF;
    tiny_com::Bytes com = {0xBD};
    tiny_com::append(com, tiny_com::imm16(writes));
    tiny_com::append(com, {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF, 0xFF, 0x31, 0xD2, 0xCD, 0x21, 0x4D, 0x75, 0xF1});
    tiny_com::append(com, tiny_com::exit_with(0));

    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    pc98run::CommandLine line = pc98run::parse_command_line({"--stdout", (folder / "out.bin").string(), "T.COM"});
    ASSERT_EQ(line.error, "");
    line.options.drive = folder;
    line.options.host_keys = false;
    pc98run::HostIo io(line.options);
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    io.attach(*machine);
    const pc98run::ComRunResult r = pc98run::run_com(*machine, com, {}, {});
    io.finish();
    EXPECT_EQ(r.error, "");
    const uint64_t written = writes * bytes_per_write;
    EXPECT_EQ(std::filesystem::file_size(folder / "out.bin"), written);
    const size_t kept = kept_bytes(machine->console());
    EXPECT_LT(kept, 0x10000u);
    EXPECT_EQ(machine->console().dropped_bytes() + kept, written);
    std::ifstream in(folder / "out.bin", std::ios::binary);
    const std::string streamed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(machine->console().out(), streamed.substr(streamed.size() - kept));
}

}  // namespace
