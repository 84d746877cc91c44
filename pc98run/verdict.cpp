#include "pc98run/verdict.h"

#include <stdio.h>

#include <algorithm>

#include "pc98run/chip_placement.h"
#include "pc98run/harm_warnings.h"
#include "pc98run/machine_setup.h"
#include "sim/chip_array.h"
#include "sim/rtl8139_card.h"
#include "toolkit/console.h"

namespace pc98run {

namespace {

constexpr sim::TimeNs ns_per_second = 1'000'000'000;
constexpr sim::TimeNs seconds_per_minute = 60;
constexpr size_t differences_shown = 4;

struct Difference {
    uint32_t address;
    uint8_t chip;
    uint8_t file;
};

struct Comparison {
    uint64_t compared = 0;
    uint64_t differing = 0;
    std::vector<Difference> first;
    uint32_t lowest = 0;
    uint32_t highest = 0;
    uint64_t past_chip_end = 0;  // differing bytes at addresses the chip does not have
    bool chip_blank = true;      // every compared chip byte read FFh
};

Comparison compare(const std::vector<uint8_t>& chip, const std::vector<uint8_t>& file, size_t chip_bytes) {
    Comparison c;
    c.compared = file.size();
    for (uint32_t a = 0; a < file.size(); ++a) {
        if (chip[a] != sim::ChipArray::erased_byte) c.chip_blank = false;
        if (chip[a] == file[a]) continue;
        if (c.differing++ == 0) c.lowest = a;
        c.highest = a;
        if (a >= chip_bytes) ++c.past_chip_end;
        if (c.first.size() < differences_shown) c.first.push_back({a, chip[a], file[a]});
    }
    return c;
}

std::string hex_byte(uint8_t value) {
    char text[4];
    snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string times(uint64_t n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

std::string where_they_lie(const Comparison& c, size_t chip_bytes) {
    if (c.differing == 1) return "at " + hex_address(c.lowest);
    const std::string end = hex_address(chip_bytes);
    if (c.past_chip_end == c.differing) return "all at " + end + " and above, past the chip's end";
    std::string text = "from " + hex_address(c.lowest) + " to " + hex_address(c.highest);
    if (c.past_chip_end > 0)
        text += " (" + std::to_string(c.differing - c.past_chip_end) + " below " + end + ", " +
                std::to_string(c.past_chip_end) + " past the chip's end)";
    return text;
}

// The chip as a reader finds it after the run, against a file's bytes.
Comparison chip_against(const VerdictFacts& facts, const std::vector<uint8_t>& file) {
    return compare(read_back(facts.socket, facts.end_ns, file.size()), file, facts.socket.chip().contents().size());
}

const variants::ProgramInfo* program_of(const VerdictFacts& facts) { return known_program(facts.options.program); }

bool is_programmer(const variants::ProgramInfo* program) { return program && program->largest_file_bytes > 0; }

// The file a finished run is judged by, compared with the chip.
void judge_file(const VerdictFacts& facts, const GuestFile& file, std::vector<std::string>& lines) {
    const std::string& name = file.name;
    const size_t chip_bytes = facts.socket.chip().contents().size();
    const Comparison c = chip_against(facts, file.bytes);
    const std::string bytes = std::to_string(c.compared) + " bytes";
    const bool partial = !file.created && file.extent < file.size_when_opened;
    if (c.differing == 0 && partial) {
        lines.push_back("the chip holds the first " + bytes + " of " + name + "'s " +
                        std::to_string(file.size_when_opened) + ", all the program read of it");
    } else if (c.differing == 0) {
        lines.push_back((file.created ? name + " holds the chip" : "the chip holds " + name) + " byte for byte (" +
                        bytes + " from 0000h)");
    } else {
        lines.push_back((file.created ? name + " does not hold the chip: " : "the chip does not hold " + name + ": ") +
                        std::to_string(c.differing) + " of its " + bytes +
                        (c.differing == 1 ? " differs, " : " differ, ") + where_they_lie(c, chip_bytes));
        std::string shown = "first differences (address: chip, file):";
        for (const Difference& d : c.first) {
            shown += ' ';
            shown += hex_address(d.address) + ": " + hex_byte(d.chip) + ", " + hex_byte(d.file) + ";";
        }
        shown.pop_back();
        lines.push_back(shown);
        if (partial)
            lines.push_back("the program read only " + std::to_string(file.extent) + " of " + name + "'s " +
                            std::to_string(file.size_when_opened) + " bytes; those are compared");
    }
    if (c.chip_blank) lines.push_back("the chip reads all FFh there: an empty socket, a dead chip or a blank one");

    // What the program's own read-back said, where it says otherwise.
    const variants::ProgramInfo* program = program_of(facts);
    if (!is_programmer(program)) return;
    // Beyond the program's reach nothing is programmed, but a chip erase
    // clears it all: say so where that cost data the chip held.
    const std::vector<uint8_t> now = facts.socket.chip().contents().save();
    uint64_t beyond_changed = 0;
    for (size_t a = program->reach_bytes; a < now.size() && a < facts.chip_before.size(); ++a)
        beyond_changed += now[a] != facts.chip_before[a];
    if (beyond_changed > 0)
        lines.push_back(
            "the run also changed " + std::to_string(beyond_changed) + " of the chip's bytes at " +
            range(program->reach_bytes, now.size() - 1) + ", beyond what " + program->name + " programs" +
            (program->kind == variants::ProgramKind::flash ? ": its chip erase clears the whole chip" : ""));
    const int exit_code = facts.ending.exit_code;
    if (exit_code == exit_verify_failed && c.differing == 0) {
        const std::string chip_name = choose_chip(facts.options).name;
        lines.push_back("the program's read-back listed differences (exit 2), while the chip holds " + name +
                        ": its reads through this wiring cannot see what was written" +
                        (made_for(*program, chip_name)
                             ? " (see the warnings)"
                             : "; the " + chip_name + " is not a chip " + program->name + " is made for"));
    } else if (exit_code == exit_completed && c.differing > 0) {
        lines.push_back("the program's read-back listed no difference (exit 0), while the chip does not hold " + name +
                        ": its reads saw what the chip does not hold");
    }
}

// What became of the chip since the run began.
std::string chip_state(const VerdictFacts& facts, const GuestFile* image) {
    const std::vector<uint8_t> now = facts.socket.chip().contents().save();
    const Comparison changed = compare(now, facts.chip_before, now.size());
    if (changed.differing == 0) return "the chip is unchanged";
    if (std::all_of(now.begin(), now.end(), [](uint8_t b) { return b == sim::ChipArray::erased_byte; }))
        return "the chip is erased (all FFh)";
    if (image && !image->bytes.empty()) {
        size_t held = 0;
        while (held < image->bytes.size() && held < now.size() && now[held] == image->bytes[held]) ++held;
        if (held > 0)
            return "the chip holds the first " + std::to_string(held) + " of " + image->name + "'s " +
                   std::to_string(image->size_when_opened) + " bytes";
    }
    return std::to_string(changed.differing) + " of the chip's bytes changed, from " + hex_address(changed.lowest) +
           " to " + hex_address(changed.highest);
}

// A run that stopped short of its job: how the program (or the runner)
// ended it, and what became of the chip and the file.
std::string stopped(const VerdictFacts& facts, const variants::ProgramInfo& program) {
    const RunEnding& e = facts.ending;
    const std::optional<GuestFile>& opened = facts.files.opened();
    const std::optional<GuestFile>& created = facts.files.created();
    const bool programmer = is_programmer(&program);
    const GuestFile* image = programmer && opened ? &*opened : nullptr;
    std::string how;
    if (e.broke_off && e.out_of_keys) {
        how = "the run broke off at the program's " + ordinal(e.keys_asked) + " key, for want of a key";
    } else if (e.broke_off) {
        how = e.keys_asked > 0 ? "the run broke off after the program's " + ordinal(e.keys_asked) + " key"
                               : "the run broke off before the program's first key";
    } else if (e.exit_code == exit_stopped) {
        how = e.keys_asked > 0 ? "the program stopped at its " + ordinal(e.keys_asked) + " key by ESC (exit 1)"
                               : "the program stopped before its first key (exit 1: by its probe no PC-98)";
    } else if (image && image->extent == 0 && image->size_when_opened == 0) {
        how = e.exit_code == exit_fatal ? "the program refused " + image->name + ", which is empty (exit 255)"
                                        : "the program read nothing of " + image->name + ", which is empty (exit " +
                                              std::to_string(e.exit_code) + ")";
    } else if (image && image->extent == 0 && image->size_when_opened > program.largest_file_bytes) {
        how = "the program refused " + image->name + ", " + std::to_string(image->size_when_opened) +
              " bytes, more than the " + std::to_string(program.largest_file_bytes) + " it takes (exit 255)";
    } else if (programmer && !opened && e.exit_code == exit_fatal) {
        std::error_code ec;
        how =
            "the program ended on an error before it read a data file (exit 255, its message above); drive A: was "
            "the host folder " +
            std::filesystem::absolute(facts.drive, ec).lexically_normal().string() +
            ", where it looks for its data file (--drive sets it)";
    } else if (e.exit_code == exit_fatal) {
        how = "the program ended on an error (exit 255, its message above)";
    } else {
        how = "the program ended with exit code " + std::to_string(e.exit_code);
    }
    if (!programmer) {
        if (!created || created->extent == 0) return how + ": nothing was copied; " + chip_state(facts, nullptr);
        const Comparison c = chip_against(facts, created->bytes);
        return how + ": " + created->name + " holds only the first " + std::to_string(created->extent) +
               " of the chip's " + std::to_string(program.reach_bytes) + " bytes" +
               (c.differing == 0 ? ", as the chip has them"
                                 : ", " + std::to_string(c.differing) + " of them other than the chip's");
    }
    return how + ": " + chip_state(facts, image);
}

// Whether the program did the whole job it sets out to do.
bool job_done(const VerdictFacts& facts, const variants::ProgramInfo& program) {
    const RunEnding& e = facts.ending;
    if (e.broke_off || (e.exit_code != exit_completed && e.exit_code != exit_verify_failed)) return false;
    if (is_programmer(&program)) return facts.files.opened() && facts.files.opened()->extent > 0;
    return facts.files.created() && facts.files.created()->extent >= program.reach_bytes;
}

std::string warnings_text(const std::vector<std::pair<std::string, uint64_t>>& counts) {
    if (counts.empty()) return "chip warnings: none";
    std::string text = "chip warnings:";
    for (const auto& [kind, n] : counts) {
        text += ' ';
        text += std::to_string(n) + " " + kind + ",";
    }
    text.pop_back();
    return text;
}

}  // namespace

std::string ordinal(uint64_t n) {
    static const char* const words[] = {"first", "second",  "third",  "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth"};
    if (n >= 1 && n <= 9) return words[n - 1];
    const uint64_t tens = n % 100 / 10, ones = n % 10;
    const char* suffix = tens == 1 || ones == 0 || ones > 3 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : "rd";
    return std::to_string(n) + suffix;
}

std::vector<uint8_t> read_back(sim::Socket& socket, sim::TimeNs after, size_t count) {
    std::vector<uint8_t> bytes(count);
    sim::TimeNs now = after + read_back_delay_ns;
    sim::SocketLines lines;
    lines.ce_n = false;
    lines.oe_n = false;
    for (size_t a = 0; a < count; ++a) {
        lines.address = static_cast<uint32_t>(a) & sim::Rtl8139Card::address_bits;
        socket.drive(lines, now);
        now += read_back_cycle_ns;
        const sim::DataOut out = socket.data_out(now);
        bytes[a] = out.driven ? out.value : sim::Rtl8139Card::floating_bus;
    }
    socket.drive(sim::SocketLines{}, now);
    return bytes;
}

std::string duration_text(sim::TimeNs ns) {
    char text[64];
    const double seconds = static_cast<double>(ns) / static_cast<double>(ns_per_second);
    const sim::TimeNs whole = (ns + ns_per_second / 2) / ns_per_second;
    if (seconds < 0.05) {
        snprintf(text, sizeof text, "under 0.1 s");
    } else if (seconds < 10) {
        snprintf(text, sizeof text, "about %.1f s", seconds);
    } else if (whole < 2 * seconds_per_minute) {
        snprintf(text, sizeof text, "about %llu s", static_cast<unsigned long long>(whole));
    } else {
        snprintf(text, sizeof text, "about %llu min %llu s",
                 static_cast<unsigned long long>(whole / seconds_per_minute),
                 static_cast<unsigned long long>(whole % seconds_per_minute));
    }
    return text;
}

std::vector<std::string> chip_warning_lines(const sim::ChipWarnings& warnings) {
    std::vector<std::string> lines;
    for (const sim::ChipWarnings::Kind& k : warnings.kinds()) {
        std::string line = k.name + " " + times(k.count);
        if (k.measured) {
            line += ": " + std::string(k.count == 1 ? "" : "worst ") + k.what + " " + k.worst_value;
            if (k.worst_place != k.first_place) line += " at " + k.worst_place;
            line += ", needs " + k.limit + (k.worst_place != k.first_place ? "; first at " : ", at ") + k.first_place;
        } else {
            line += ", first: " + k.first_text;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> verdict_lines(const VerdictFacts& facts) {
    std::vector<std::string> lines;
    lines.push_back(placement_text(facts.options));
    const variants::ProgramInfo* program = program_of(facts);
    if (program && !job_done(facts, *program)) {
        lines.push_back(stopped(facts, *program));
    } else if (const GuestFile* file = facts.files.data_file(); !file) {
        lines.push_back("the program opened and created no file: there is nothing to compare the chip with");
    } else if (file->extent == 0) {
        lines.push_back(file->created ? "the program wrote nothing into " + file->name + ": there is nothing to compare"
                                      : "the program read nothing of " + file->name + ": there is nothing to compare");
    } else {
        judge_file(facts, *file, lines);
    }
    const TimingOptions& timing = facts.options.timing;
    lines.push_back("on a PC-98 the run takes " + duration_text(facts.end_ns) + " (by the virtual clock, " +
                    (timing.ideal() ? "" : describe_timing(timing) + ", ") + "the wait port at " +
                    std::to_string(machine_config(facts.options).wait_write_ns) +
                    " ns a write; waiting for keys not counted)");
    lines.push_back(warnings_text(facts.warnings.counts()));
    return lines;
}

}  // namespace pc98run
