// The virtual PC-98's console and keyboard wired to the host: the guest's
// streams to the host's (as UTF-8 unless --raw) or to raw files, line input
// from the host's standard input, and keys from the terminal once --keys
// run out, or without --keys from a standard input that is no terminal.
#pragma once

#include <stdio.h>

#include <fstream>
#include <memory>

#include "pc98run/options.h"
#include "pc98run/shift_jis.h"
#include "sim/console.h"
#include "sim/machine.h"

namespace pc98run {

class HostIo {
public:
    // Opens --stdout and --stderr files; throws SetupError when it cannot.
    explicit HostIo(const RunOptions& options);

    void attach(sim::Machine& machine);
    // The end of the guest's streams: whatever waits in a converter goes out.
    void finish();

    // One line of pc98run's own on standard error, "pc98run: " in front. It
    // begins a line of its own even where the guest left a line unfinished
    // (on standard error, or on standard output when both streams go to
    // one place).
    void say(const std::string& text);

private:
    void write(sim::Channel channel, std::string_view bytes);
    void put(FILE* stream, std::string_view bytes);

    bool raw_;
    bool host_keys_;
    bool keys_given_;  // --keys
    std::ofstream out_file_;
    std::ofstream err_file_;
    std::unique_ptr<ShiftJisToUtf8> out_utf8_;
    std::unique_ptr<ShiftJisToUtf8> err_utf8_;
    bool streams_shared_;      // the host's stdout and stderr are one file or terminal
    char last_err_ = '\n';     // the last byte the guest put on the host's stderr
    char last_either_ = '\n';  // ...on either of the host's streams
};

// One key from the terminal, read raw (no echo, no line editing); nullopt
// when standard input is no terminal or has ended.
std::optional<uint8_t> key_from_terminal();

}  // namespace pc98run
