// What the reader tests share: the four readers with the choices each is
// built with, the chip contents they read, the console dialogue a run should
// produce, and the port trace a read should leave.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/console_log.h"
#include "tests/support/differences.h"
#include "tests/support/host_rig.h"
#include "tests/support/trace_text.h"

namespace reader_tests {

using namespace testing_support;

enum class Read { w8, w10 };  // rom_read_byte_w8 / rom_read_byte_w10

// One reader as its user meets it. Texts are UTF-8.
struct Reader {
    const char* name;  // "epdump-64"
    int (*entry)();    // its host build
    const char* com;   // "EPDUMP64.COM"
    const char* chip;  // the EPROM it is for
    uint32_t chip_bytes;
    uint32_t read_size;
    uint16_t progress_interval;
    bool vpp_advice;
    Read read;
    bool saves_in_halves;       // two writes of 32 KiB instead of one
    int progress_lines;         // how many a whole read shows...
    const char* last_progress;  // ...and the last one
    const char* banner;
    const char* purpose_line;
};

inline void PrintTo(const Reader* r, std::ostream* os) { *os << r->name; }

extern const Reader epdump_64;
extern const Reader epdump_128;
extern const Reader epdump_256;
extern const Reader epdump_512;
inline const Reader* const all_readers[] = {&epdump_64, &epdump_128, &epdump_256, &epdump_512};

// gtest parameter names: "epdump_64".
std::string reader_name(const ::testing::TestParamInfo<const Reader*>& info);

constexpr uint16_t realtek_io_base = default_io_base;
inline const std::string output_name = "DUMP.BIN";

// Chip contents with no two 8 KiB blocks, and no two 32 KiB halves, alike:
// a read that wraps early, skips or swaps halves gives a different file.
std::vector<uint8_t> chip_pattern(uint32_t size);
// A test machine with the reader's own chip holding chip_pattern.
TestMachine machine_for(const Reader& r);
std::string as_string(const std::vector<uint8_t>& bytes, size_t count);

// The console dialogue, piece by piece on its two streams: the expectation
// of a run is built from these steps.
class Dialogue : public ConsoleBuilder<Dialogue> {
public:
    explicit Dialogue(const Reader& r) : r_(r) {}

    // Banner, purpose line and the Vpp advice: all a run shows before the
    // image is allocated.
    Dialogue& checks();
    // The two prompt lines of a run without a name on the command line.
    Dialogue& prompt();
    // The line end after a typed name.
    Dialogue& typed();
    Dialogue& output_name(std::string_view name);
    // The checks, the card, the name and the confirmation before the read.
    Dialogue& up_to_the_read(std::string_view name = reader_tests::output_name);
    // The checks, the card and the prompt for a name.
    Dialogue& up_to_the_prompt();
    // Every progress line of the read.
    Dialogue& progress();
    Dialogue& done();
    // A whole run with the name on the command line.
    Dialogue& whole_run(std::string_view name);
    // abort_with_message of the Japanese set.
    Dialogue& fatal(std::string_view utf8);
    // report_file_error of the Japanese set, and its two texts of a read.
    Dialogue& file_error(std::string_view name, std::string_view what);
    Dialogue& create_error(std::string_view name);
    Dialogue& write_error(std::string_view name);
    // The card search that finds nothing; the start without a PCI BIOS.
    Dialogue& card_not_found();
    Dialogue& no_pci_bios();

private:
    const Reader& r_;
};

// Every console write from now on goes into the trace as a comment,
// "# out ..." or "# err ..." with its bytes shown(), so that a test sees it
// among the bus cycles.
void mark_console_in_trace(HostRig& rig);
std::string console_mark(sim::Channel channel, std::string_view cp932);
// What one stream wrote before the first bus access, shown as the marks are.
std::string console_before_bus(std::string_view trace, sim::Channel channel);

// The trace a whole read of `chip` leaves: every cycle from address 0, in
// order, and nothing else; with `console`, the progress lines and the
// closing line as console marks where they belong.
std::vector<std::string> expected_read_trace(const Reader& r, const std::vector<uint8_t>& chip, bool console);

// One run of a reader with the given command line and keys.
struct Outcome {
    host::HostRunResult result;
    std::string trace;
    std::string log;  // rendered
};
Outcome run_reader(HostRig& rig, const Reader& r, const std::vector<std::string>& args = {output_name},
                   const std::string& keys = "\r");

// The DOS writes (40h) from the image, in order: bytes asked, bytes written.
using FileWrite = std::pair<uint16_t, uint16_t>;
std::vector<FileWrite> file_writes(HostRig& rig);

// The test name of a table's case: the case's own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace reader_tests
