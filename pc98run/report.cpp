/*
 * Turns a finished run into its HTML page in two stages. Constructing a Report copies what the
 * chip recorded; write() then reads the contents back through the socket, compares them with the
 * chip's array and the data file, and passes the result to report_html. The verdict belongs
 * between the two, as it does a read-back of its own. ReportRun holds references, so the machine,
 * socket, files and recorder must outlive the Report.
 */
#include "pc98run/report.h"

#include <stdio.h>

#include <algorithm>

#include "pc98run/chip_placement.h"
#include "pc98run/errors.h"
#include "pc98run/harm_warnings.h"
#include "pc98run/machine_setup.h"
#include "pc98run/report_page.h"
#include "pc98run/timing_report.h"
#include "pc98run/verdict.h"

namespace pc98run {

namespace {

// The report's read-back comes after the verdict's, which reads at most
// the bytes kept of the data file.
constexpr sim::TimeNs after_verdict_read_back_ns = 2 * sim::ns_per_ms * 1000;
// The report's read-back starts a fixed two virtual seconds after the run's end, so a kept_bytes
// too large for that stops the build here instead of letting the two read-backs overlap.
static_assert(after_verdict_read_back_ns >= read_back_span_ns(GuestFiles::kept_bytes));

std::string milliseconds(double ms) {
    char text[32];
    snprintf(text, sizeof text, "%.3f ms", ms);
    return text;
}

// A load with period_ns 0 is written as "once". The count in brackets covers all loads together
// and is left out when there are none.
std::string interrupt_text(const TimingOptions& timing, uint64_t taken) {
    if (timing.interrupts.empty()) return "none";
    std::string text;
    for (const sim::InterruptLoad& load : timing.interrupts) {
        if (!text.empty()) text += "; ";
        text += load.period_ns ? "every " + sim::format_duration(load.period_ns) : "once";
        text += " from " + sim::format_duration(load.first_ns) + ", " + sim::format_duration(load.length_ns) + " each";
    }
    return text + " (" + std::to_string(taken) + " taken)";
}

std::string program_text(const RunOptions& options) {
    std::string text = options.program.filename().string();
    for (const std::string& arg : options.args) text += " " + arg;
    return text;
}

}  // namespace

Report::Report(const ReportRun& run)
    : run_(run),
      warning_counts_(run.socket.chip().report().warnings.counts()),
      warnings_kept_(run.socket.chip().report().warnings.kept()),
      notes_(timing_notes(run.socket.chip())),
      margins_(margins_in_order(run.socket.chip().report().timing.margins())) {
    // Runs after the members are built, so the lines that are no warnings follow the timing notes
    // already in notes_.
    for (const Said& said : before_first_key(run.setting, run.files))
        (said.warning ? harm_ : notes_).push_back(said.text);
}

void Report::write(const std::filesystem::path& path, const std::vector<std::string>& verdict, int exit_code) const {
    sim::ChipModel& chip = run_.socket.chip();
    static const std::vector<uint8_t> no_file;
    const GuestFile* file = run_.files.data_file();
    const std::vector<uint8_t>& file_bytes = file && file->extent > 0 ? file->bytes : no_file;
    const std::vector<uint8_t> array = chip.contents().save();
    const sim::TimeNs end_ns = run_.machine.now();
    // end_ns is taken before this, so the virtual time shown leaves the read-back out. The longer
    // of chip and file sets the length: 100 array bytes and 300 file bytes make it 300.
    const std::vector<uint8_t> read =
        read_back(run_.socket, end_ns + after_verdict_read_back_ns, std::max(array.size(), file_bytes.size()));
    ChipMap map = chip_map(MapInput{read, array, file_bytes, run_.recorder.reached()});
    // Counts as trouble below only when the run has a data file to hold the cells against.
    const bool damaged = map.state_counts[static_cast<size_t>(CellState::differs)] +
                             map.state_counts[static_cast<size_t>(CellState::erased)] >
                         0;
    const TimingOptions& timing = run_.options.timing;
    ReportContent content{
        .title = program_text(run_.options),
        .facts = {{"program", program_text(run_.options)},
                  {"chip", chip.name() + ", " + std::to_string(array.size()) + " bytes"},
                  {"card", placement_text(run_.options)},
                  {"profile", describe_timing(timing)},
                  {"interrupt load", interrupt_text(timing, run_.machine.clock().interrupts_taken())},
                  {"virtual time", milliseconds(static_cast<double>(end_ns) / sim::ns_per_ms) + " (" +
                                       duration_text(end_ns) + " on a PC-98)"},
                  {"wall time", milliseconds(run_.wall_ms)},
                  {"exit code", std::to_string(exit_code)}},
        .verdict = verdict,
        .trouble = exit_code != 0 || !warning_counts_.empty() || !harm_.empty() || (file && damaged),
        .harm_warnings = harm_,
        .warning_counts = warning_counts_,
        .warnings_kept = warnings_kept_,
        .notes = notes_,
        .margins = margins_,
        .map = std::move(map),
        .run = run_.recorder,
        .end_ns = end_ns,
        .interrupt_load = !timing.interrupts.empty(),
    };
    write_file_bytes(path, report_html(content));
}

}  // namespace pc98run
