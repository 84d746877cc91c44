// pc98run: runs a DOS .COM on the virtual PC-98 (see --help).
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>
#include <optional>

#include "pc98run/chip_placement.h"
#include "pc98run/errors.h"
#include "pc98run/expansion_rom.h"
#include "pc98run/guest_files.h"
#include "pc98run/harm_warnings.h"
#include "pc98run/host_io.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/output_check.h"
#include "pc98run/report.h"
#include "pc98run/report_recorder.h"
#include "pc98run/run_com.h"
#include "pc98run/streamed_outputs.h"
#include "pc98run/supervisor.h"
#include "pc98run/timing_report.h"
#include "pc98run/verdict.h"
#include "sim/chips/registry.h"
#include "sim/keyboard.h"
#include "sim/socket.h"

namespace {

using namespace pc98run;

// Before the guest's streams are wired, nothing of the guest's is on the
// host's streams and a line is a line.
void complain(const std::string& text) { fprintf(stderr, "pc98run: %s\n", one_line(text).c_str()); }

// A run as it ended, for what pc98run says of it.
struct RunEnd {
    const RunOptions& options;
    sim::Machine& machine;
    sim::Socket& socket;
    const GuestFiles& files;
    const RunSetting& setting;
    const std::vector<uint8_t>& chip_before;
    ComRunResult result;
    double wall_ms;
    bool known;    // a program pc98run knows
    bool reached;  // known, or it wrote to the chip: judged
    uint64_t keys_asked;
};

// After the run, on standard error: the break-off, the chip's warnings,
// the timing notes and report, the warnings before harm if no key came
// first, the verdict; then the --report page. The exit code: the guest's,
// or a failed output's.
int report_run(RunEnd& run, HostIo& io, const ReportRecorder* recorder, const std::function<void()>& warn_before_harm,
               std::optional<int> output_failed) {
    const RunOptions& options = run.options;
    const sim::ChipModel& chip = run.socket.chip();
    ComRunResult& result = run.result;
    const bool broke_off = !result.error.empty();
    const bool out_of_keys = result.error == no_key_error;
    if (out_of_keys && !isatty(0))
        result.error += options.keys.empty() ? " (standard input, which is no terminal, has ended)"
                                             : " (--keys ran out and standard input is no terminal)";
    // For a program pc98run does not know, a break-off is the last word.
    if (broke_off && run.known) io.say(result.error);
    for (const std::string& line : chip_warning_lines(chip.report().warnings)) io.say("warning: " + line);
    // Before the verdict, whose read-back is no cycle of the program's. The
    // design-given differences are news of a real machine's time: said when
    // the run has one, or a report is asked for.
    if (!options.timing.ideal() || options.timing.report) {
        for (const std::string& note : timing_notes(chip)) io.say("note: " + note);
    }
    if (options.timing.report) {
        for (const std::string& row : timing_report(run.machine, chip, describe_timing(options.timing))) io.say(row);
    }
    std::optional<Report> report;
    if (recorder)
        report.emplace(ReportRun{options, run.machine, run.socket, run.files, run.setting, *recorder, run.wall_ms});
    std::vector<std::string> verdict;
    if (broke_off) verdict.push_back(result.error);
    if (broke_off && !run.known) {
        io.say(result.error);
    } else if (run.reached) {
        warn_before_harm();
        if (!options.quiet || report) {
            const RunEnding ending{result.exit_code, broke_off, out_of_keys, run.keys_asked};
            const VerdictFacts facts{options, run.socket,      run.machine.now(), run.files, chip.report().warnings,
                                     ending,  run.chip_before, run.setting.drive};
            for (const std::string& line : verdict_lines(facts)) {
                if (!options.quiet) io.say(line);
                verdict.push_back(line);
            }
        }
    }
    if (report) {
        try {
            report->write(options.report_file, verdict, output_failed.value_or(result.exit_code));
        } catch (const SetupError& e) {
            io.say(e.what());
            output_failed = e.exit_code();
        }
    }
    return output_failed.value_or(result.exit_code);
}

int run(const RunOptions& options) {
    const std::vector<uint8_t> com = read_file_bytes(options.program);
    std::unique_ptr<sim::Machine> machine = build_machine(options);
    OutputCheck outputs(options);
    // The streams outlive the machine that writes into them.
    HostIo io(options);
    StreamedOutputs streamed(options);
    io.attach(*machine);
    sim::Socket& socket = chip_socket(*machine, options);
    const std::vector<uint8_t> chip_before = socket.chip().contents().save();
    streamed.attach(*machine, socket);
    GuestFiles files;
    files.attach(machine->dos());

    // A program pc98run does not know is judged only once it writes to the
    // chip (reads harm nothing: a self-test may peek); it is told then,
    // before anything the program prints after.
    const bool known = known_program(options.program) != nullptr;
    bool reached = known;
    if (!known) {
        socket.on_first_write = [&] {
            reached = true;
            if (choose_chip(options).why == ChipChoice::Why::fallback)
                io.say("warning: " + unknown_program_warning(options));
        };
    }
    const RunSetting setting{options, socket.chip().contents().size(), socket_card_ids(options),
                             machine->config().drive};
    bool warned = false;
    auto warn_before_harm = [&] {
        if (warned || !reached) return;
        warned = true;
        for (const Said& said : before_first_key(setting, files))
            io.say((said.warning ? "warning: " : "note: ") + said.text);
    };
    uint64_t keys_asked = 0;
    machine->keyboard().on_wait = [&] {
        ++keys_asked;
        warn_before_harm();
    };
    outputs.keep();

    const auto start = std::chrono::steady_clock::now();
    ComRunResult result =
        run_com(*machine, com, options.args, RunLimits{options.max_instructions, options.max_seconds});
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    socket.on_first_write = nullptr;

    const std::optional<int> output_failed = streamed.finish(io, *machine, socket.chip(), result, wall.count());
    RunEnd end{options, *machine,     socket, files,   setting,   chip_before,
               result,  wall.count(), known,  reached, keys_asked};
    return report_run(end, io, streamed.recorder(), warn_before_harm, output_failed);
}

// --check-rom: the image against the chip and the card, without a run.
int check_rom(const RunOptions& options) {
    const std::filesystem::path& path = options.check_rom_file;
    // Far more than any ROM socket holds: a file that size is no image.
    constexpr uint64_t largest_image_bytes = 16 << 20;
    const std::vector<uint8_t> bytes = read_file_bytes(path, largest_image_bytes, "an image's");
    RomSetting setting{options.chip, 0, socket_card_ids(options)};
    if (!options.chip.empty()) {
        const std::unique_ptr<sim::ChipModel> chip = sim::make_chip(options.chip, {});
        if (chip) setting.chip_bytes = chip->contents().size();
    }
    const std::string name = path.filename().string();
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::min(bytes.size(), expansion_rom_max_bytes));
    const std::vector<RomFinding> findings = check_expansion_rom(name, head, bytes.size(), setting);
    if (findings.empty()) {
        complain("warning: " + name + " is no PC expansion ROM: it does not start with 55h AAh");
        return image_problems_exit_code;
    }
    bool problems = false;
    for (const RomFinding& f : findings) {
        complain((f.warning ? "warning: " : "note: ") + f.text);
        problems = problems || f.warning;
    }
    return problems ? image_problems_exit_code : 0;
}

// Every way pc98run can end but the guest's own: one pc98run: line and
// pc98run's exit code.
int run_command_line(const std::vector<std::string>& words) {
    try {
        const CommandLine line = parse_command_line(words);
        if (!line.error.empty()) {
            complain(line.error);
            return usage_exit_code;
        }
        switch (line.action) {
        case Action::help: fputs(help_text().c_str(), stdout); return 0;
        case Action::version: fputs(version_text().c_str(), stdout); return 0;
        case Action::list_chips: fputs(chip_list_text().c_str(), stdout); return 0;
        case Action::list_cpus: fputs(cpu_list_text().c_str(), stdout); return 0;
        case Action::check_rom: return check_rom(line.options);
        case Action::run: break;
        }
        return run(line.options);
    } catch (const SetupError& e) {
        complain(e.what());
        return e.exit_code();
    } catch (const std::bad_alloc&) {
        complain("out of memory");
        return broken_run_exit_code;
    } catch (const std::exception& e) {
        complain(std::string("internal error: ") + e.what());
        return broken_run_exit_code;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const pc98run::CommandLine line = pc98run::parse_command_line(words);
    const unsigned max_seconds =
        line.error.empty() && line.action == pc98run::Action::run ? line.options.max_seconds : 0;
    if (const std::optional<int> exit_code = pc98run::supervise(max_seconds)) return *exit_code;
    return run_command_line(words);
}
