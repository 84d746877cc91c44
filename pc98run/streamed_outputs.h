// The files a run streams into as it goes: --trace, --vcd, --warnings, and
// what --report records. All are created before the guest's first
// instruction, so that one that cannot be ends pc98run before the run, and
// closed after its last.
#pragma once

#include <stdint.h>

#include <fstream>
#include <optional>

#include "pc98run/host_io.h"
#include "pc98run/options.h"
#include "pc98run/report_recorder.h"
#include "pc98run/run_com.h"
#include "sim/machine.h"
#include "sim/socket.h"
#include "sim/waveform.h"

namespace pc98run {

class StreamedOutputs {
public:
    // Creates the files; one that cannot be throws SetupError (73).
    explicit StreamedOutputs(const RunOptions& options);

    // From now on the machine and the chip's socket write into them.
    void attach(sim::Machine& machine, sim::Socket& socket);

    // After the run: closes every file the run streamed into and writes the
    // ones made at the end (--save-rom, --stats). One that fails is said;
    // its exit code (73) is returned, to end pc98run with after the verdict.
    std::optional<int> finish(HostIo& io, sim::Machine& machine, const sim::ChipModel& chip, const ComRunResult& result,
                              double wall_ms);

    // What --report recorded; null without --report.
    const ReportRecorder* recorder() const { return recorder_ ? &*recorder_ : nullptr; }

private:
    const RunOptions& options_;
    std::ofstream trace_, vcd_, warnings_;
    std::optional<sim::Waveform> waveform_;
    std::optional<ReportRecorder> recorder_;
    const sim::ChipWarnings* warnings_of_ = nullptr;
};

}  // namespace pc98run
