// A run's report as one HTML page: everything inline (styles, and the
// pictures as SVG), no script, nothing fetched, printable.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pc98run/report_map.h"
#include "pc98run/report_recorder.h"
#include "sim/chip_warnings.h"
#include "sim/timing_limits.h"

namespace pc98run {

struct ReportContent {
    std::string title;                                       // the program and its arguments
    std::vector<std::pair<std::string, std::string>> facts;  // name, value
    std::vector<std::string> verdict;                        // the verdict's lines
    bool trouble = false;                                    // a warning, a difference or a failed exit
    std::vector<std::string> harm_warnings;
    std::vector<std::pair<std::string, uint64_t>> warning_counts;
    std::vector<sim::ChipWarnings::Kept> warnings_kept;
    std::vector<std::string> notes;
    std::vector<sim::TimingRecord::Margin> margins;
    ChipMap map;
    const ReportRecorder& run;
    sim::TimeNs end_ns = 0;
    bool interrupt_load = false;
};

// The margins in the order shown: the limits missed first, then the
// tightest spare first.
std::vector<sim::TimingRecord::Margin> margins_in_order(std::vector<sim::TimingRecord::Margin> margins);

std::string report_html(const ReportContent& content);

}  // namespace pc98run
