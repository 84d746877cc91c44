// --report FILE: a run's report as one HTML page (report_page.h), from what
// the run left: the verdict's lines, the chip's report, the chip read back
// through its socket, and what the ReportRecorder took at the pins.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc98run/guest_files.h"
#include "pc98run/harm_warnings.h"
#include "pc98run/options.h"
#include "pc98run/report_recorder.h"
#include "sim/machine.h"
#include "sim/socket.h"

namespace pc98run {

struct ReportRun {
    const RunOptions& options;
    sim::Machine& machine;
    sim::Socket& socket;  // the one holding the chip
    const GuestFiles& files;
    const RunSetting& setting;       // what the lines before the first key judge
    const ReportRecorder& recorder;  // finished
    double wall_ms;
};

class Report {
public:
    // Takes the chip's warnings, notes and margins as the run left them:
    // before the verdict, whose read-back is no cycle of the program's.
    explicit Report(const ReportRun& run);

    // Reads the chip back through its socket, after the verdict's own
    // read-back, and writes the page. Throws SetupError (73) when the file
    // cannot be written.
    void write(const std::filesystem::path& path, const std::vector<std::string>& verdict, int exit_code) const;

private:
    ReportRun run_;
    std::vector<std::pair<std::string, uint64_t>> warning_counts_;
    std::vector<sim::ChipWarnings::Kept> warnings_kept_;
    std::vector<std::string> notes_;
    std::vector<sim::TimingRecord::Margin> margins_;
    std::vector<std::string> harm_;
};

}  // namespace pc98run
