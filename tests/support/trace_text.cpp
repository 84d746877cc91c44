#include "tests/support/trace_text.h"

#include <stdio.h>

#include <optional>

namespace testing_support {

namespace {

constexpr std::string_view long_pulse_line = "wait 2200";

// Calls `visit` with each line of the trace but its header, and with its
// comments only when kept.
template <typename Visit>
void each_line(std::string_view trace, Comments comments, Visit visit) {
    bool header = true;
    while (!trace.empty()) {
        const size_t end = trace.find('\n');
        const std::string_view line = trace.substr(0, end);
        const bool comment = line.starts_with('#');
        if (!(header && comment) && (!comment || comments == Comments::keep)) visit(line);
        header = false;
        if (end == std::string_view::npos) break;
        trace.remove_prefix(end + 1);
    }
}

uint32_t hex_value(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return value;
}

// "out32 PPD4 VVVVVVVV": the word, or nothing for any other line.
std::optional<uint32_t> register_word_of(std::string_view line) {
    if (line.size() != 19 || !line.starts_with("out32 ") || line.substr(8, 2) != "D4") return std::nullopt;
    return hex_value(line.substr(11));
}

std::string access_line(const char* mnemonic, uint16_t port, uint32_t value, int digits) {
    char text[40];
    snprintf(text, sizeof text, "%-5s %04X %0*X", mnemonic, port, digits, value);
    return text;
}

}  // namespace

std::vector<std::string> trace_lines(std::string_view trace, Comments comments) {
    std::vector<std::string> lines;
    each_line(trace, comments, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string trace_body(std::string_view trace) {
    const size_t first = trace.find('\n');
    return first == std::string_view::npos ? std::string() : std::string(trace.substr(first + 1));
}

std::vector<uint32_t> register_words(std::string_view trace) {
    std::vector<uint32_t> words;
    each_line(trace, Comments::drop, [&](std::string_view line) {
        if (std::optional<uint32_t> word = register_word_of(line)) words.push_back(*word);
    });
    return words;
}

std::vector<uint32_t> pulse_words(std::string_view trace) {
    std::vector<uint32_t> words;
    std::optional<uint32_t> last;
    each_line(trace, Comments::drop, [&](std::string_view line) {
        if (last && line == long_pulse_line) words.push_back(*last);
        last = register_word_of(line);
    });
    return words;
}

Cycles strobes(std::string_view trace) {
    Cycles found;
    for (uint32_t word : register_words(trace)) {
        if (((word >> 16) & 0xFF) == control_strobe) {
            found.push_back({static_cast<uint16_t>(word & 0xFFFF), static_cast<uint8_t>(word >> 24)});
        }
    }
    return found;
}

std::set<uint16_t> ports_of(std::string_view trace) {
    std::set<uint16_t> ports;
    each_line(trace, Comments::drop, [&](std::string_view line) {
        if (line.starts_with("wait ")) {
            ports.insert(wait_port);
        } else if (line.size() > 10) {
            ports.insert(static_cast<uint16_t>(hex_value(line.substr(6, 4))));
        }
    });
    return ports;
}

size_t bus_accesses(std::string_view trace) {
    size_t count = 0;
    each_line(trace, Comments::drop, [&](std::string_view line) { count += !line.starts_with("wait"); });
    return count;
}

ExpectedTrace& ExpectedTrace::word(uint8_t control, uint32_t address, uint8_t data) {
    return line(access_line("out32", io_base_ | flash_register_offset, register_word(control, address, data), 8));
}

ExpectedTrace& ExpectedTrace::wait(uint64_t writes) {
    pending_waits_ += writes;
    return *this;
}

ExpectedTrace& ExpectedTrace::comment(std::string_view text) { return line("# " + std::string(text)); }

// A run of waits at the start of `more` joins the run this trace ends with.
ExpectedTrace& ExpectedTrace::append(const ExpectedTrace& more) {
    for (const std::string& one : more.lines_) {
        if (one.starts_with("wait ")) {
            wait(std::stoull(one.substr(5)));
        } else {
            line(one);
        }
    }
    return wait(more.pending_waits_);
}

ExpectedTrace& ExpectedTrace::rom_read_byte(uint32_t address, uint8_t value) {
    word(control_read, address, 0).wait(1);
    line(access_line("in8", io_base_ | flash_data_offset, value, 2));
    return settle_wait();
}

ExpectedTrace& ExpectedTrace::rom_read_byte_w8(uint32_t address, uint8_t value) {
    return read_and_idle(read_w8, address, value);
}

ExpectedTrace& ExpectedTrace::rom_read_byte_w10(uint32_t address, uint8_t value) {
    return read_and_idle(read_w10, address, value);
}

ExpectedTrace& ExpectedTrace::rom_read_bytes(uint32_t first, const std::vector<uint8_t>& values, size_t count) {
    for (size_t i = 0; i < count; ++i) rom_read_byte(static_cast<uint32_t>(first + i), values[first + i]);
    return *this;
}

std::vector<std::string> ExpectedTrace::lines() const {
    std::vector<std::string> all = lines_;
    if (pending_waits_ != 0) all.push_back("wait " + std::to_string(pending_waits_));
    return all;
}

std::string ExpectedTrace::text() const {
    std::string all;
    for (const std::string& one : lines()) all += one + "\n";
    return all;
}

ExpectedTrace& ExpectedTrace::line(std::string text) {
    if (pending_waits_ != 0) lines_.push_back("wait " + std::to_string(pending_waits_));
    pending_waits_ = 0;
    lines_.push_back(std::move(text));
    return *this;
}

// rom_read_byte_w8 and _w10: the sample is the register's top byte, and the
// cycle ends with the idle word.
ExpectedTrace& ExpectedTrace::read_and_idle(ReadAndIdle read, uint32_t address, uint8_t value) {
    word(read.control, address, 0).wait(read.writes_before_sample);
    line(access_line("in32", io_base_ | flash_register_offset, register_word(read.control, address, value), 8));
    settle_wait();
    return word(control_idle, 0, 0).settle_wait();
}

}  // namespace testing_support
