// The socket's waveform of whole runs of the .COM files under pc98run's
// library, read back: its pulses against the port trace's, the flash chip's
// busy periods, the key markers, and GTKWave's converter reading the file.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "pc98run/chip_placement.h"
#include "pc98run/errors.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "sim/socket.h"
#include "sim/trace.h"
#include "sim/waveform.h"
#include "tests/e2e/spawn.h"
#include "tests/support/files.h"
#include "tests/support/vcd_reader.h"

#ifndef PC98RUN_EXE
#error "PC98RUN_EXE (the pc98run executable) must be defined"
#endif
#ifndef PC98_DOS_DIR
#error "PC98_DOS_DIR (the build's folder of .COM files) must be defined"
#endif

namespace {

constexpr uint32_t software_enable_bit = 1u << 17;
constexpr uint32_t we_n_bit = 1u << 18;
constexpr uint64_t ns_per_ms = 1'000'000;

struct Recording {
    int exit_code = -1;
    std::string vcd;
    std::string trace;
    sim::TimeNs end = 0;
};

class Waveform : public testing::Test {
protected:
    // `program` from the build's dos folder on `image` (IMAGE.BIN in the
    // drive folder), with pc98run's `options`, recording the trace and (unless
    // told not to) the waveform.
    Recording record(const std::string& program, const std::string& image, std::vector<std::string> options,
                     bool waveform_too = true) {
        testing_support::write_bytes(folder_ / "IMAGE.BIN", image);
        const std::string com = std::string(PC98_DOS_DIR) + "/" + program;
        options.insert(options.end(), {"--drive", folder_.string(), com, "IMAGE.BIN"});
        const pc98run::CommandLine line = pc98run::parse_command_line(options);
        EXPECT_EQ(line.error, "");
        std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
        std::ostringstream vcd, trace;
        machine->trace().set_sink(&trace);
        Recording r;
        {
            std::optional<sim::Waveform> waveform;
            if (waveform_too) waveform.emplace(vcd, *machine, pc98run::chip_socket(*machine, line.options));
            const pc98run::ComRunResult result =
                pc98run::run_com(*machine, pc98run::read_file_bytes(com), line.options.args, {});
            EXPECT_EQ(result.error, "");
            r.exit_code = result.exit_code;
        }
        machine->trace().finish();
        r.vcd = vcd.str();
        r.trace = trace.str();
        r.end = machine->now();
        return r;
    }

    std::string read(const std::string& name) const { return testing_support::read_text(folder_ / name); }

    const testing_support::TempFolder scratch_;
    const std::filesystem::path& folder_ = scratch_.path();
};

// The lengths of the WE#-low stretches the trace's words to the flash
// register at `port` make: each word takes effect after the waits before it,
// `wait_ns` each.
std::vector<uint64_t> we_pulses_in_trace(const std::string& trace, uint64_t wait_ns, const std::string& port = "E0D4") {
    std::vector<uint64_t> pulses;
    std::istringstream in(trace);
    std::string line;
    uint64_t now = 0, since = 0;
    bool low = false;
    while (std::getline(in, line)) {
        if (line.starts_with("wait ")) now += std::stoull(line.substr(5)) * wait_ns;
        if (!line.starts_with("out32 " + port + " ")) continue;
        const uint32_t word = static_cast<uint32_t>(std::stoul(line.substr(11), nullptr, 16));
        const bool we_low = (word & software_enable_bit) && !(word & we_n_bit);
        if (we_low && !low) since = now;
        if (!we_low && low) pulses.push_back(now - since);
        low = we_low;
    }
    return pulses;
}

// The lengths of the stretches in which `signal` holds `level`.
std::vector<uint64_t> stretches(const test::VcdReader& vcd, const std::string& signal, const std::string& level) {
    std::vector<uint64_t> lengths;
    const std::vector<test::VcdReader::Change>& changes = vcd.changes(signal);
    for (size_t i = 0; i + 1 < changes.size(); ++i) {
        if (changes[i].value == level) lengths.push_back(changes[i + 1].time - changes[i].time);
    }
    return lengths;
}

TEST_F(Waveform, programming_pulses_last_as_long_as_the_trace_says) {
    struct Case {
        const char* program;
        std::vector<std::string> options;
        uint64_t wait_ns;
        size_t pulses_per_byte;
    };
    const Case cases[] = {
        {"EPROG64.COM", {"--keys", "\\r\\r"}, 600, 3},  // one long pulse, two short ones
        {"EPROG256.COM", {"--keys", "\\r\\r", "--wait-ns", "750"}, 750, 1},
    };
    for (const Case& c : cases) {
        const Recording r = record(c.program, "ABC", c.options);
        EXPECT_EQ(r.exit_code, 0) << c.program;
        const test::VcdReader vcd(r.vcd);
        const std::vector<uint64_t> from_trace = we_pulses_in_trace(r.trace, c.wait_ns);
        EXPECT_EQ(from_trace.size(), 3 * c.pulses_per_byte) << c.program;
        EXPECT_EQ(stretches(vcd, "socket.WE_n", "0"), from_trace) << c.program;
        ASSERT_FALSE(from_trace.empty());
        // The long pulse: 100 settle waits of 22 writes, then the next word.
        EXPECT_EQ(from_trace.front(), 2200 * c.wait_ns) << c.program;
        EXPECT_EQ(vcd.end_time(), r.end) << c.program;
    }
}

std::string bits_of(uint64_t n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (n & 1)));
        n >>= 1;
    } while (n);
    return digits;
}

TEST_F(Waveform, a_flash_run_shows_its_busy_periods_its_keys_and_the_bytes_read_back) {
    // A page write cycle starts the nanosecond after the load window closes,
    // since a load at the window's last nanosecond is still taken.
    constexpr uint64_t page_write = 10 * ns_per_ms - 1;
    constexpr uint64_t byte_program = 20'000;
    struct Case {
        const char* program;
        size_t image_bytes;
        std::vector<uint64_t> busy;  // the chip erase, then each page or byte
    };
    const Case cases[] = {
        {"BRWPAGE.COM", 256, {20 * ns_per_ms, page_write, page_write}},
        {"BRWBYTE.COM", 2, {100 * ns_per_ms, byte_program, byte_program}},
    };
    for (const Case& c : cases) {
        std::string image(c.image_bytes, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x5A + i * 7);
        const Recording r = record(c.program, image, {"--keys", "\\r\\r\\r"});
        EXPECT_EQ(r.exit_code, 0) << c.program;
        // Watching the chip changes nothing it answers (its toggle bit above all).
        EXPECT_EQ(r.trace, record(c.program, image, {"--keys", "\\r\\r\\r"}, false).trace) << c.program;
        const test::VcdReader vcd(r.vcd);
        EXPECT_EQ(stretches(vcd, "socket.busy", "1"), c.busy) << c.program;
        // Three keys, each a marker.
        const std::vector<test::VcdReader::Change>& keys = vcd.changes("keyboard.keys");
        ASSERT_EQ(keys.size(), 4u) << c.program;
        EXPECT_EQ(test::vcd_number(keys.back().value), 3u) << c.program;
        EXPECT_EQ(vcd.at("keyboard.key", vcd.end_time()), "1101") << c.program;
        // The verify saw the image's last byte on the chip's side of the lines.
        const std::string last_byte = bits_of(static_cast<uint8_t>(image.back()));
        const std::string last_address = bits_of(image.size() - 1);
        bool seen = false;
        for (const test::VcdReader::Change& d : vcd.changes("socket.D_chip")) {
            seen = seen || (d.value == last_byte && vcd.at("socket.A", d.time) == last_address);
        }
        EXPECT_TRUE(seen) << c.program;
    }
}

// The Accton card second: EPROG256 looks there first, and so does the chip
// and the waveform with it.
TEST_F(Waveform, pc98run_writes_it_with_vcd_and_its_pulses_match_its_trace) {
    testing_support::write_bytes(folder_ / "IMAGE.BIN", "ABC");
    const e2e::Spawned r = e2e::spawn({PC98RUN_EXE, "--drive", folder_.string(), "--card", "10EC:8139", "--card",
                                       "1113:1211", "--keys", "\\r\\r", "--quiet", "--vcd", "run.wave.vcd", "--trace",
                                       "run.trace", std::string(PC98_DOS_DIR) + "/EPROG256.COM", "IMAGE.BIN"},
                                      folder_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const test::VcdReader vcd(read("run.wave.vcd"));  // in the drive folder, by a name DOS cannot give
    const std::vector<uint64_t> pulses = we_pulses_in_trace(read("run.trace"), 600, "E1D4");
    EXPECT_EQ(pulses.size(), 3u);
    EXPECT_EQ(stretches(vcd, "socket.WE_n", "0"), pulses);
}

TEST_F(Waveform, pc98run_runs_nothing_when_the_vcd_cannot_be_written) {
    const std::string missing = (folder_ / "no such folder" / "run.vcd").string();
    const e2e::Spawned r = e2e::spawn({PC98RUN_EXE, "--drive", folder_.string(), "--vcd", missing, "--trace",
                                       "run.trace", std::string(PC98_DOS_DIR) + "/EPROG256.COM", "IMAGE.BIN"},
                                      folder_);
    EXPECT_EQ(r.exit_code, pc98run::unwritable_output_exit_code);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("pc98run: cannot write " + missing + " (--vcd)")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "run.trace"));
}

// One value as GTKWave writes it back (full width) and as the waveform does
// (leading zeros left out) compare alike.
std::string shortest(const std::string& digits) {
    const bool all_one_level = digits.find_first_not_of(digits[0]) == std::string::npos;
    if (all_one_level && (digits[0] == 'x' || digits[0] == 'z')) return digits.substr(0, 1);
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

TEST_F(Waveform, gtkwave_converts_it_without_complaint_and_reads_what_was_meant) {
    const std::filesystem::path vcd2fst = testing_support::on_path("vcd2fst");
    const std::filesystem::path fst2vcd = testing_support::on_path("fst2vcd");
    if (vcd2fst.empty() || fst2vcd.empty()) GTEST_SKIP() << "GTKWave's vcd2fst and fst2vcd are not installed";
    const Recording r = record("BRWPAGE.COM", std::string(128, 'Z'), {"--keys", "\\r\\r\\r"});
    testing_support::write_bytes(folder_ / "run.vcd", r.vcd);

    const e2e::Spawned converted = e2e::spawn({vcd2fst.string(), "run.vcd", "run.fst"}, folder_);
    EXPECT_EQ(converted.exit_code, 0);
    EXPECT_EQ(converted.out, "");
    EXPECT_EQ(converted.err, "");
    const e2e::Spawned back = e2e::spawn({fst2vcd.string(), "run.fst"}, folder_);
    ASSERT_EQ(back.exit_code, 0) << back.err;

    const test::VcdReader ours(r.vcd);
    const test::VcdReader theirs(back.out);
    for (const char* signal : {"socket.A", "socket.D_card", "socket.D_chip", "socket.CE_n", "socket.OE_n",
                               "socket.WE_n", "socket.busy", "keyboard.keys", "keyboard.key"}) {
        EXPECT_EQ(theirs.width(signal), ours.width(signal)) << signal;
        const std::vector<test::VcdReader::Change>& a = ours.changes(signal);
        const std::vector<test::VcdReader::Change>& b = theirs.changes(signal);
        ASSERT_EQ(a.size(), b.size()) << signal;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].time, a[i].time) << signal << " change " << i;
            EXPECT_EQ(shortest(b[i].value), a[i].value) << signal << " change " << i;
        }
    }
}

}  // namespace
