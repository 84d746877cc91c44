// The port trace: every port access of the guest, one line each.
//
//   # pc98run trace 1          first line; further '#' lines are comments
//   out8  PPPP VV              mnemonic left-aligned in 5 columns, one blank,
//   out16 PPPP VVVV            then port and value in upper-case hex
//   out32 PPPP VVVVVVVV
//   in8   PPPP VV   (in16, in32 likewise)
//   wait N                     N consecutive writes to port 005Fh, merged
//
// Tools outside the project read this format: it changes only with its
// version number. With no sink the trace is off and costs one branch.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string_view>

namespace sim {

class Trace {
public:
    // Start tracing into `sink` (the header line is written at once), or
    // stop with nullptr. A pending wait run goes to the old sink first.
    void set_sink(std::ostream* sink);
    bool enabled() const { return sink_ != nullptr; }

    // A '#' line (one per line of `text`); it ends a pending wait run so
    // the lines stay in order.
    void comment(std::string_view text);

    void port_out(uint16_t port, int size_bytes, uint32_t value) {
        if (sink_) access_line("out", port, size_bytes, value);
    }
    void port_in(uint16_t port, int size_bytes, uint32_t value) {
        if (sink_) access_line("in", port, size_bytes, value);
    }
    // `count` writes to the wait port: they join the run in progress.
    void waits(uint64_t count) {
        if (sink_) pending_waits_ += count;
    }

    // Write out a pending wait run and flush the sink (end of a run).
    void finish();

private:
    void flush_waits();
    void access_line(const char* direction, uint16_t port, int size_bytes, uint32_t value);

    std::ostream* sink_ = nullptr;
    uint64_t pending_waits_ = 0;
};

}  // namespace sim
