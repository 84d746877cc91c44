#include "pc98run/streamed_outputs.h"

#include "pc98run/errors.h"
#include "pc98run/machine_setup.h"
#include "pc98run/stats.h"
#include "sim/trace.h"

namespace pc98run {

namespace {

// A file the run streams into (empty path: none, not open).
std::ofstream open_output(const std::filesystem::path& path) {
    std::ofstream out;
    if (path.empty()) return out;
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) throw SetupError(unwritable_output_exit_code, "cannot create " + path.string());
    return out;
}

void close_output(std::ofstream& out, const std::filesystem::path& path) {
    out.close();
    if (!out) throw SetupError(unwritable_output_exit_code, "cannot write " + path.string());
}

}  // namespace

StreamedOutputs::StreamedOutputs(const RunOptions& options)
    : options_(options),
      trace_(open_output(options.trace_file)),
      vcd_(open_output(options.vcd_file)),
      warnings_(open_output(options.warnings_file)) {}

void StreamedOutputs::attach(sim::Machine& machine, sim::Socket& socket) {
    if (trace_.is_open()) {
        machine.trace().set_sink(&trace_);
        machine.trace().comment(machine_description(options_));
    }
    if (vcd_.is_open()) waveform_.emplace(vcd_, machine, socket);
    if (!options_.report_file.empty()) recorder_.emplace(machine, socket);
    warnings_of_ = &socket.chip().report().warnings;
    if (warnings_.is_open()) {
        warnings_of_->sink = [this](std::string_view kind, const std::string& text) {
            warnings_ << kind << ": " << text << '\n';
        };
    }
}

std::optional<int> StreamedOutputs::finish(HostIo& io, sim::Machine& machine, const sim::ChipModel& chip,
                                           const ComRunResult& result, double wall_ms) {
    if (warnings_of_) warnings_of_->sink = nullptr;
    try {
        io.finish();
        if (trace_.is_open()) {
            machine.trace().set_sink(nullptr);
            close_output(trace_, options_.trace_file);
        }
        if (waveform_) {
            waveform_->finish();
            close_output(vcd_, options_.vcd_file);
        }
        if (warnings_.is_open()) close_output(warnings_, options_.warnings_file);
        if (recorder_) recorder_->finish();
        if (!options_.save_rom_file.empty()) write_file_bytes(options_.save_rom_file, chip.contents().save());
        if (!options_.stats_file.empty())
            write_file_bytes(options_.stats_file, stats_text(machine, chip, result, wall_ms));
    } catch (const SetupError& e) {
        io.say(e.what());
        return e.exit_code();
    }
    return std::nullopt;
}

}  // namespace pc98run
