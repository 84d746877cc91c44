// The guest's port space: the wait port 5Fh and the cards' I/O windows.
// Counts every access for the statistics, hands every access to the trace,
// and tells the clock (sim/clock.h) what each one took.
//
// A wait-port write lasts `wait_write_ns`, a flash-register access of a
// card `register_access_ns` (a read `register_read_extra_ns` more); any
// other port access is an instruction like any other. An access takes
// effect at the time it starts; its duration passes after it.
//
// Wait-port writes are most of what the programs do, so a machine with no
// interrupt load only sums them as they come and hands the sum on to the
// clock, the statistics and the trace before anything can tell: another
// port access, or a look at the time, the statistics or the trace
// (hand_on_waits). Sums of writes that nothing else comes between take the
// same time, counts and trace lines as the writes one by one. Under an
// interrupt load each write is handed on at once: an interrupt may fall
// due within it.
#pragma once

#include <stdint.h>

#include <vector>

#include "sim/clock.h"
#include "sim/machine_config.h"
#include "sim/rtl8139_card.h"
#include "sim/trace.h"

namespace sim {

struct RunStats {
    uint64_t port_writes = 0;  // every OUT, wait port included
    uint64_t port_reads = 0;
    uint64_t wait_writes = 0;  // writes to port 5Fh
};

class Ports {
public:
    static constexpr uint16_t wait_port = 0x5F;

    // `cards` in PCI order: where windows overlap, the first card decodes.
    Ports(const MachineConfig& config, Trace& trace, std::vector<Rtl8139Card>& cards);

    // size_bytes is 1, 2 or 4. Ports nobody decodes read all ones.
    void out(uint16_t port, int size_bytes, uint32_t value) {
        if (port == wait_port && size_bytes == 1) {
            wait_writes(1);
            return;
        }
        other_out(port, size_bytes, value);
    }
    uint32_t in(uint16_t port, int size_bytes);

    // `count` writes to the wait port at once: the same time, counts and
    // trace as `count` single writes.
    void wait_writes(uint64_t count) {
        pending_waits_ += count;
        if (!sum_waits_) hand_on_waits();
    }
    // The wait-port writes summed so far go to the clock, the statistics
    // and the trace.
    void hand_on_waits() {
        if (pending_waits_ != 0) hand_on_pending_waits();
    }

    TimeNs now() {
        hand_on_waits();
        return clock_.now();
    }
    Clock& clock() {
        hand_on_waits();
        return clock_;
    }
    const RunStats& stats() {
        hand_on_waits();
        return stats_;
    }

private:
    Rtl8139Card* card_for(uint16_t port);
    void other_out(uint16_t port, int size_bytes, uint32_t value);
    void hand_on_pending_waits();

    Trace& trace_;
    std::vector<Rtl8139Card>& cards_;
    Clock clock_;
    RunStats stats_;
    const bool sum_waits_;  // no interrupt load: nothing falls due within a write
    uint64_t pending_waits_ = 0;
};

}  // namespace sim
