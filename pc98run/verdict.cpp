#include "pc98run/verdict.h"

#include <stdio.h>

#include <algorithm>

#include "pc98run/chip_placement.h"
#include "pc98run/harm_warnings.h"
#include "pc98run/machine_setup.h"
#include "sim/chip_array.h"
#include "sim/rtl8139_card.h"

namespace pc98run {

namespace {

constexpr sim::TimeNs ns_per_second = 1'000'000'000;
constexpr sim::TimeNs seconds_per_minute = 60;
// Long enough for any chip's busy time (a chip erase takes up to 20 ms).
constexpr sim::TimeNs read_back_delay_ns = ns_per_second;
// A read cycle slow enough for any chip's access time.
constexpr sim::TimeNs read_back_cycle_ns = 1000;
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

void judge_file(const VerdictFacts& facts, std::vector<std::string>& lines) {
    const GuestFile* file = facts.files.data_file();
    if (!file) {
        lines.push_back("the program opened and created no file: there is nothing to compare the chip with");
        return;
    }
    const std::string& name = file->name;
    if (file->extent == 0) {
        lines.push_back(file->created ? "the program wrote nothing into " + name + ": there is nothing to compare"
                                      : "the program read nothing of " + name + ": there is nothing to compare");
        return;
    }
    const std::vector<uint8_t> chip = read_back(facts.socket, facts.end_ns, file->bytes.size());
    const size_t chip_bytes = facts.socket.chip().contents().size();
    const Comparison c = compare(chip, file->bytes, chip_bytes);
    const std::string bytes = std::to_string(c.compared) + " bytes";
    if (c.differing == 0) {
        lines.push_back((file->created ? name + " holds the chip" : "the chip holds " + name) + " byte for byte (" +
                        bytes + " from 0000h)");
    } else {
        lines.push_back((file->created ? name + " does not hold the chip: " : "the chip does not hold " + name + ": ") +
                        std::to_string(c.differing) + " of its " + bytes +
                        (c.differing == 1 ? " differs, " : " differ, ") + where_they_lie(c, chip_bytes));
        std::string shown = "first differences (address: chip, file):";
        for (const Difference& d : c.first) {
            shown += ' ';
            shown += hex_address(d.address) + ": " + hex_byte(d.chip) + ", " + hex_byte(d.file) + ";";
        }
        shown.pop_back();
        lines.push_back(shown);
    }
    if (!file->created && file->extent < file->size_when_opened)
        lines.push_back("the program read only " + std::to_string(file->extent) + " of " + name + "'s " +
                        std::to_string(file->size_when_opened) + " bytes; those are compared");
    if (c.chip_blank) lines.push_back("the chip reads all FFh there: an empty socket, a dead chip or a blank one");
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

std::vector<std::string> verdict_lines(const VerdictFacts& facts) {
    std::vector<std::string> lines;
    lines.push_back(placement_text(facts.options));
    judge_file(facts, lines);
    const TimingOptions& timing = facts.options.timing;
    lines.push_back("on a PC-98 the run takes " + duration_text(facts.end_ns) + " (by the virtual clock, " +
                    (timing.ideal() ? "" : describe_timing(timing) + ", ") + "the wait port at " +
                    std::to_string(machine_config(facts.options).wait_write_ns) +
                    " ns a write; waiting for keys not counted)");
    lines.push_back(warnings_text(facts.warning_counts));
    return lines;
}

}  // namespace pc98run
