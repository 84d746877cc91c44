// The differential harness: one scenario, run on a program's host build and
// by pc98run on its .COM, on virtual PC-98s built the same way, each in a
// fresh drive folder of its own. Equal outcomes (console bytes, port trace,
// exit code, files, chip contents) show that the host tests speak for the
// shipped binaries.
//
//   harness::Scenario s{.program = "EPDMP512.COM", .host_entry = epdump_512_main};
//   s.keys = "\r";
//   harness::expect_same(harness::run_on_host(s), harness::run_on_pc98run(s));
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/console.h"

namespace harness {

struct Scenario {
    std::string program;             // the .COM's file name in the build's dos folder, "DOSTEST.COM"
    int (*host_entry)() = nullptr;   // the same program's host build; null: no host run
    std::vector<std::string> args;   // its command line, one word each
    std::string keys;                // pressed one at a time as the program waits (bytes, no escapes)
    std::string type_ahead;          // already in the type-ahead buffer
    std::string stdin_text;          // what line input reads
    std::map<std::string, std::string> files;  // placed in the drive folder: name -> bytes
    // pc98run's machine options, as on its command line: {"--chip", "27c256",
    // "--no-pci-bios", "--card", "10EC:8139@0000E101", "--fault", "dead", ...}.
    std::vector<std::string> machine;
    std::optional<std::vector<uint8_t>> rom;  // the chip's starting contents (what --rom loads)
};

struct RunOutcome {
    int exit_code = 0;
    std::string out;                      // the guest's standard output, raw bytes
    std::string err;                      // its standard error, raw bytes
    std::vector<sim::Console::Piece> log; // both, in order
    std::string trace;                    // the port trace, "# pc98run trace 1" format
    std::map<std::string, std::string> files;  // the drive folder after the run: relative name -> bytes
    std::vector<uint8_t> chip;            // the chip's contents after the run
    std::string error;                    // why the run broke off; empty when the program ended
    uint64_t instructions = 0;            // pc98run runs only
};

// Where the build put the .COM files.
std::filesystem::path com_path(const std::string& program);

RunOutcome run_on_pc98run(const Scenario& scenario);
RunOutcome run_on_host(const Scenario& scenario);

// Compares everything but `instructions`, byte for byte, with gtest
// EXPECTs that name the first differing line or offset.
void expect_same(const RunOutcome& host, const RunOutcome& pc98run);

// The log with adjacent pieces of one channel joined, so that a write split
// in two on one build and whole on the other read the same.
std::vector<sim::Console::Piece> merged_log(const std::vector<sim::Console::Piece>& log);

// The log as text, one "[out] ..." / "[err] ..." line per piece, bytes
// escaped where they are not printable.
std::string render_log(const std::vector<sim::Console::Piece>& log);

}  // namespace harness
