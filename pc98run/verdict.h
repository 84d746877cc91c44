// The verdict that closes a dry run: what a user needs to know before
// burning a real chip, in a few lines, and never at odds with what the
// program itself reported.
//
//   chip 27c256 (the default for eprog-256) in the socket of card 1, ...
//   the chip holds BOOTROM.BIN byte for byte (32768 bytes from 0000h)
//   on a PC-98 the run takes about 41 s (...)
//   chip warnings: none
//
// A run that did its whole job (a programmer's read-back, a reader's copy)
// is judged by comparing the chip with the file; when the program's own
// read-back said otherwise (exit code 2 over a chip that holds the file), a
// line says why. A run that stopped (ESC at a key, a refused file, a fatal
// error, a break-off) is told as the program ended it, with what became of
// the chip: untouched, erased, or how far it got. Nothing is "byte for
// byte" unless the whole job is in the chip or the file.
//
// The chip is read back through its socket, as a reader program would find
// it after the run: a stuck bit or a dead chip shows as it would on the
// bus, not as the model's array holds it. Call it after every recording of
// the socket has ended.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc98run/guest_files.h"
#include "pc98run/options.h"
#include "sim/chip_model.h"
#include "sim/chip_warnings.h"
#include "sim/socket.h"

namespace pc98run {

// How the run ended, as the program and the runner saw it.
struct RunEnding {
    int exit_code = 0;
    bool broke_off = false;    // the runner ended it (a fault, no key left, ...)
    bool out_of_keys = false;  // ...because no key was left
    uint64_t keys_asked = 0;   // times the program waited for a key
};

struct VerdictFacts {
    const RunOptions& options;
    sim::Socket& socket;  // the one holding the chip
    sim::TimeNs end_ns;   // the virtual clock when the run ended
    const GuestFiles& files;
    const sim::ChipWarnings& warnings;
    RunEnding ending;
    const std::vector<uint8_t>& chip_before;  // the chip's array when the run began
    std::filesystem::path drive;              // the host folder that was drive A:
};

// One text each, without the "pc98run: " in front.
std::vector<std::string> verdict_lines(const VerdictFacts& facts);

// The chip's warnings, one line a kind: how many, the worst value against
// its limit, the first place. Without the "pc98run: warning: " in front.
std::vector<std::string> chip_warning_lines(const sim::ChipWarnings& warnings);

// The chip's bytes at addresses 0 to count - 1 as a read cycle finds them,
// starting well after `after` so that any write or erase has ended.
std::vector<uint8_t> read_back(sim::Socket& socket, sim::TimeNs after, size_t count);
// Long enough for any chip's busy time (a chip erase takes up to 20 ms).
inline constexpr sim::TimeNs read_back_delay_ns = 1000 * sim::ns_per_ms;
// A read cycle slow enough for any chip's access time.
inline constexpr sim::TimeNs read_back_cycle_ns = 1000;
// How long after `after` a read-back of `count` bytes has ended: a later
// read of the chip must start after it, as the models take events in time order.
constexpr sim::TimeNs read_back_span_ns(size_t count) { return read_back_delay_ns + count * read_back_cycle_ns; }

// "about 41 s", "about 3 min 20 s", "about 0.4 s".
std::string duration_text(sim::TimeNs ns);

// "first", "second", ... "ninth", "10th", "21st".
std::string ordinal(uint64_t n);

}  // namespace pc98run
