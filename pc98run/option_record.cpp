// The options of what a run records (its trace, waveform, statistics,
// warnings, report, limits, the verdict), and the ones that only say
// something and exit.
#include "pc98run/errors.h"
#include "pc98run/option_table.h"
#include "sim/clock.h"

namespace pc98run {

namespace {

std::string instructions_range() { return decimal_range(1, sim::instructions_max); }
std::string seconds_range() { return decimal_range(0, max_seconds_limit); }

}  // namespace

const std::vector<OptionRow>& record_options() {
    static const std::vector<OptionRow> rows = {
        {"--trace", nullptr, "FILE", "the port trace (\"# pc98run trace 1\" format)", &RunOptions::trace_file,
         PathUse::output},
        {"--vcd", nullptr, "FILE", "the chip's socket as a waveform (Value Change Dump)", &RunOptions::vcd_file,
         PathUse::output},
        {"--stats", nullptr, "FILE", "run statistics, lines \"name value\"", &RunOptions::stats_file, PathUse::output},
        {"--warnings", nullptr, "FILE", "every chip warning, one a line (the screen has one a kind)",
         &RunOptions::warnings_file, PathUse::output},
        {"--report", nullptr, "FILE",
         "the run as one HTML page: verdict, chip map, timing\n"
         "margins, the bus cycles drawn, the interrupts",
         &RunOptions::report_file, PathUse::output},
        {"--max-instructions", nullptr, "N",
         "break off after N instructions, " + instructions_range() + "\n(default " +
             std::to_string(default_max_instructions) +
             "); DOS's work counts too: 1 a\n"
             "byte shown or moved, 10 a memory block, 1000 a folder",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::instructions_max);
             if (!n || *n == 0) return bad_value("--max-instructions", value, "wants " + instructions_range());
             s.line.options.max_instructions = *n;
             return "";
         }},
        {"--max-seconds", nullptr, "N",
         "break off after N seconds of wall time, waiting for\n"
         "keys included, " +
             seconds_range() + " (default " + std::to_string(default_max_seconds) + "; 0: no bound)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, max_seconds_limit);
             if (!n) return bad_value("--max-seconds", value, "wants " + seconds_range() + " seconds, 0 for no bound");
             s.line.options.max_seconds = static_cast<uint32_t>(*n);
             return "";
         }},
        {"--timing-report", nullptr, nullptr,
         "every datasheet timing limit the run exercised, its\n"
         "tightest value and margin, as a table after the run.\n"
         "With it, or with a machine time of --cpu, --v86 or an\n"
         "interrupt, each datasheet figure the programs' cycles\n"
         "miss by design is said once, as a note with both figures",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.timing.report = true;
             return "";
         }},
        {"--quiet", nullptr, nullptr, "no verdict at the end", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.quiet = true;
             return "";
         }},
    };
    return rows;
}

const std::vector<OptionRow>& other_options() {
    static const std::vector<OptionRow> rows = {
        {"--check-rom", nullptr, "FILE",
         "check FILE as a PC expansion ROM image against the\n"
         "chip (--chip) and the card (--card), and exit: 0 when\n"
         "it is sound, " +
             std::to_string(image_problems_exit_code) + " when it has problems",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (value.empty()) return "option --check-rom wants a file name, not an empty one";
             s.line.options.check_rom_file = value;
             s.line.action = Action::check_rom;
             return "";
         }},
        {"--list-chips", nullptr, nullptr, "the chip models, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::list_chips;
             return "";
         }},
        {"--list-cpus", nullptr, nullptr, "the CPU profiles, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::list_cpus;
             return "";
         }},
        {"--version", nullptr, nullptr, "pc98run's version, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::version;
             return "";
         }},
        {"--help", "-h", nullptr, "this text, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::help;
             return "";
         }},
    };
    return rows;
}

}  // namespace pc98run
