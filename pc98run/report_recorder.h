// What a run's report needs of the run, taken as it goes from the events at
// the socket's pins that the waveform records too, and from the clock's
// interrupts: which addresses the program's cycles came to, the cycles to
// draw (CycleFinder), which timing limit the chip measured at which event,
// and when each interrupt took the CPU away.
#pragma once

#include <stdint.h>

#include <vector>

#include "pc98run/report_cycles.h"
#include "sim/machine.h"
#include "sim/socket.h"

namespace pc98run {

struct InterruptTaken {
    sim::TimeNs at_ns;
    sim::TimeNs length_ns;
};

class ReportRecorder final : public sim::SocketObserver {
public:
    // Watches `socket` (one of `machine`'s) and the machine's clock until
    // finish() or its end, which must come before the machine's.
    ReportRecorder(sim::Machine& machine, sim::Socket& socket);
    ~ReportRecorder() override;
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    // The run is over: stops watching, so the verdict's read-back is not in.
    void finish();

    void chip_at(const sim::ChipModel& chip, sim::TimeNs now) override;
    void lines_changed(const sim::SocketLines& lines, sim::TimeNs now) override;
    void chip_sampled(const sim::DataOut& out, sim::TimeNs now) override;

    const CycleFinder& cycles() const { return cycles_; }
    const std::vector<bool>& reached() const { return reached_; }
    const std::vector<InterruptTaken>& interrupts() const { return interrupts_; }
    // The limits as numbered in PinEvent::checked: the chip's record's, in its order.
    const std::vector<const sim::TimingLimit*>& limits() const { return limits_; }

private:
    void add(PinEvent event);

    sim::Machine& machine_;
    sim::Socket& socket_;
    bool attached_ = true;
    sim::SocketLines lines_;
    std::vector<bool> reached_;
    std::vector<uint64_t> checks_;  // of each limit in limits_, as last seen
    std::vector<const sim::TimingLimit*> limits_;
    size_t warning_kinds_ = 0;
    CycleFinder cycles_;
    std::vector<InterruptTaken> interrupts_;
};

}  // namespace pc98run
