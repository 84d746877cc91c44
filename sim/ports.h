// The guest's port space: the wait port 5Fh, which is also the machine's
// clock, and the cards' I/O windows. Counts every access for the statistics
// and hands every access to the trace.
//
// Time advances only here: one 8-bit write to 5Fh lasts `wait_write_ns`, a
// flash-register access of a card `register_access_ns`. An access takes
// effect at the time it starts; its duration passes after it.
#pragma once

#include <stdint.h>

#include <vector>

#include "sim/machine.h"
#include "sim/rtl8139_card.h"
#include "sim/trace.h"

namespace sim {

class Ports {
public:
    static constexpr uint16_t wait_port = 0x5F;

    // `cards` in PCI order: where windows overlap, the first card decodes.
    Ports(const MachineConfig& config, Trace& trace, std::vector<Rtl8139Card>& cards);

    // size_bytes is 1, 2 or 4. Ports nobody decodes read all ones.
    void out(uint16_t port, int size_bytes, uint32_t value);
    uint32_t in(uint16_t port, int size_bytes);

    // `count` writes to the wait port at once: the same time, counts and
    // trace as `count` single writes.
    void wait_writes(uint64_t count);

    TimeNs now() const { return now_; }
    const RunStats& stats() const { return stats_; }

private:
    Rtl8139Card* card_for(uint16_t port);

    const MachineConfig& config_;
    Trace& trace_;
    std::vector<Rtl8139Card>& cards_;
    TimeNs now_ = 0;
    RunStats stats_;
};

}  // namespace sim
