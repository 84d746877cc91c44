// What the flash-flow tests share: the two programs on a virtual PC-98, data
// files, the console as one transcript, and the port trace that the bus
// cycles of a run should leave, written in the words of the bus.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sim/console.h"
#include "sim/keyboard.h"
#include "sim/socket.h"
#include "tests/support/cp932.h"
#include "tests/support/host_rig.h"
#include "variants/entries.h"

namespace flash_tests {

using testing_support::HostRig;
using testing_support::RigOptions;
using testing_support::to_cp932;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t io_base = 0xE000;  // the rig's card: BAR0 0000E001h

struct Program {
    const char* name;
    int (*entry)();
    const char* chip;  // the model it is for
    size_t chip_bytes;
    const char* purpose_line;
    uint16_t id;  // that model's JEDEC ID, device << 8 | vendor
};

inline const Program bootrw_page{"bootrw-page", bootrw_page_main, "at29c512", 0x10000,
                                 "このプログラムは JEDEC PAGE(128B) write flash用 です.\r\n", 0x5D1F};
inline const Program bootrw_byte{"bootrw-byte", bootrw_byte_main, "sst39sf010a", 0x20000,
                                 "このプログラムは JEDEC BYTE write EEPROM用 です.\r\n", 0xB5BF};

// Data file contents: no byte repeats within 256, and few are FFh.
inline Bytes data_file(size_t size, unsigned seed = 1) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 13 + seed * 71 + (i >> 8)) & 0xFF);
    return bytes;
}

inline std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline RigOptions rig_for(const Program& program, Bytes chip_contents = {}) {
    RigOptions options;
    options.chip = program.chip;
    options.chip_contents = std::move(chip_contents);
    return options;
}

// The console as the user saw it: both streams in order, each change of
// stream marked "<out>" or "<err>".
inline std::string transcript(HostRig& rig) {
    std::string all;
    for (const auto& piece : rig.machine().console().log()) {
        all += piece.channel == sim::Channel::out ? "<out>" : "<err>";
        all += piece.bytes;
    }
    return all;
}

// The expected transcript, written in UTF-8, pieces on one stream merged.
class Console {
public:
    Console& out(const std::string& utf8) { return add(true, utf8); }
    Console& err(const std::string& utf8) { return add(false, utf8); }
    // A hex display of ROM or file bytes: each line of sixteen begins with a
    // line break on standard output; the bytes go to standard error.
    Console& dump(const Bytes& bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i % 16 == 0) out("\r\n");
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", bytes[i]);
            err(hex);
        }
        return *this;
    }
    std::string text() const { return text_; }

private:
    Console& add(bool to_out, const std::string& utf8) {
        if (utf8.empty()) return *this;
        if (text_.empty() || to_out != last_out_) text_ += to_out ? "<out>" : "<err>";
        last_out_ = to_out;
        text_ += to_cp932(utf8);
        return *this;
    }
    std::string text_;
    bool last_out_ = false;
};

inline const std::string continue_prompt =
    "\r\n             続けるにはどれかのキーを押して下さい. [ESC]で中止します. \r\n";

// Everything a run shows up to its first confirmation prompt.
inline Console console_up_to_first_key(const Program& program, const std::string& file_name, const Bytes& file) {
    Console c;
    c.err("RTL8139 Flash ROM programmer DAZADAra  version 1.00\r\n")
        .err(program.purpose_line)
        .err("Realtek/Accton 8139Cネットワークカードがみつかりました.  I/O base =[ E000h ]\r\n")
        .err("ROM data filename = \"" + file_name + "\" .   Data filesize = " + std::to_string(file.size()) +
             " bytes. \r\n")
        .err("\r\n[ 確認：ファイルデータ 先頭128バイトを表示 ]");
    for (size_t i = 0; i < 128; ++i) {
        if (i % 16 == 0) c.out("\r\n");
        if (i < file.size()) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", file[i]);
            c.err(hex);
        } else {
            c.err(" --");
        }
    }
    c.err("\r\n").out(continue_prompt);
    return c;
}

// The port trace a run should leave, built from the bus cycles of the
// toolkit: a run of wait-port writes is one "wait N" line, as in the trace.
class BusTrace {
public:
    // rom_write_byte: words 06h, 0Eh, 0Ah, 0Eh, waits after the 1st, 3rd, 4th.
    BusTrace& write(uint16_t address, uint8_t data) {
        word(0x06, address, data).wait(1);
        word(0x0E, address, data);
        word(0x0A, address, data).wait(1);
        return word(0x0E, address, data).wait(1);
    }
    // rom_read_byte: word 06h, one wait, the data port, settle_wait.
    BusTrace& read(uint16_t address, uint8_t value) {
        word(0x06, address, 0).wait(1);
        char line[32];
        snprintf(line, sizeof line, "in8   %04X %02X\n", io_base | 0xD7, value);
        return put(line).wait(22);
    }
    BusTrace& reads(uint16_t first, const Bytes& values, size_t count) {
        for (size_t i = 0; i < count; ++i) read(static_cast<uint16_t>(first + i), values[first + i]);
        return *this;
    }
    BusTrace& idle() { return word(0x1E, 0, 0).wait(4); }
    BusTrace& wait(uint32_t n) {
        pending_wait_ += n;
        return *this;
    }
    BusTrace& long_wait(uint32_t units) { return wait(units * 2200); }
    BusTrace& cycles(const std::vector<std::pair<uint16_t, uint8_t>>& writes) {
        for (const auto& [address, data] : writes) write(address, data);
        return *this;
    }
    BusTrace& append(const BusTrace& more) {
        for (const std::string& line : more.lines_) put(line);
        return wait(more.pending_wait_);
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines_) all += line;
        if (pending_wait_ != 0) all += "wait " + std::to_string(pending_wait_) + "\n";
        return all;
    }

private:
    BusTrace& word(uint8_t control, uint16_t address, uint8_t data) {
        char line[32];
        snprintf(line, sizeof line, "out32 %04X %02X%02X%04X\n", io_base | 0xD4, data, control, address);
        return put(line);
    }
    BusTrace& put(const std::string& line) {
        if (line.rfind("wait ", 0) == 0) {
            pending_wait_ += static_cast<uint32_t>(std::stoul(line.substr(5)));
            return *this;
        }
        if (pending_wait_ != 0) lines_.push_back("wait " + std::to_string(pending_wait_) + "\n");
        pending_wait_ = 0;
        lines_.push_back(line);
        return *this;
    }
    std::vector<std::string> lines_;
    uint32_t pending_wait_ = 0;
};

// The JEDEC command sequences, as ROM address: data write cycles.
using Cycles = std::vector<std::pair<uint16_t, uint8_t>>;
inline const Cycles unlock_cycles = {{0x5555, 0xAA}, {0x2AAA, 0x55}};
inline const Cycles reset_cycles = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xF0}};
inline const Cycles id_cycles = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}};
inline const Cycles program_cycles = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}};
inline const Cycles erase_cycles = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                                    {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}};

constexpr uint32_t reset_wait_units = 55;
constexpr uint32_t erase_wait_units = 2000;
constexpr uint32_t page_wait_units = 15;
constexpr uint32_t settle_units = 100;  // after the erase and after programming

// jedec_reset: the command, its wait, a read at 0 whose value is dropped.
inline BusTrace reset_trace(uint8_t byte_at_0) {
    BusTrace t;
    return t.cycles(reset_cycles).long_wait(reset_wait_units).read(0, byte_at_0);
}

// Everything from the first key to the erase command: reset, the head of
// the chip as it was, the ID read (which ends in a reset).
inline BusTrace look_trace(const Bytes& chip, uint16_t id) {
    BusTrace t = reset_trace(chip[0]);
    t.reads(0, chip, 128).cycles(id_cycles).read(0, id & 0xFF).read(1, id >> 8);
    return t.append(reset_trace(chip[0]));
}

// From the erase command on, through the reset after the erase and the
// erased head, up to the programming loop.
inline BusTrace erase_trace(size_t file_size) {
    BusTrace t;
    t.cycles(erase_cycles).long_wait(erase_wait_units).reads(0, Bytes(file_size, 0xFF), file_size);
    t.append(reset_trace(0xFF)).reads(0, Bytes(128, 0xFF), 128).long_wait(settle_units);
    return t;
}

// The trace without its header line.
inline std::string trace_body(HostRig& rig) {
    std::string t = rig.trace();
    size_t first = t.find('\n');
    return first == std::string::npos ? std::string() : t.substr(first + 1);
}

// Empty when the traces are equal, else where they part: a trace is too
// long for a failure message that prints it whole.
inline std::string trace_difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return "";
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const size_t line_start = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
    const auto lines_before = std::count(actual.begin(), actual.begin() + static_cast<long>(line_start), '\n');
    const size_t line_number = static_cast<size_t>(lines_before) + 1;
    auto line_of = [&](const std::string& text) {
        if (line_start >= text.size()) return std::string("(the trace ends)");
        return text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return "line " + std::to_string(line_number) + ": \"" + line_of(actual) + "\", expected \"" + line_of(expected) +
           "\" (" + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + " bytes)";
}

// The write strobes of a trace (control byte 0Ah), as address and data.
inline Cycles strobes(const std::string& trace) {
    Cycles found;
    const std::string prefix = "out32 ";
    size_t at = 0;
    while ((at = trace.find(prefix, at)) != std::string::npos) {
        // "out32 PPPP DDCCAAAA": the word starts after the port and a blank.
        const size_t word_at = at + prefix.size() + 5;
        at = word_at;
        if (word_at + 8 > trace.size()) break;
        const uint32_t word = static_cast<uint32_t>(std::stoul(trace.substr(word_at, 8), nullptr, 16));
        if (((word >> 16) & 0xFF) == 0x0A) {
            found.push_back({static_cast<uint16_t>(word & 0xFFFF), static_cast<uint8_t>(word >> 24)});
        }
    }
    return found;
}

// The strobes of the programming phase: from the first program command to
// the reset that follows it.
inline Cycles program_phase(const Cycles& all) {
    auto starts = [&](size_t i, const Cycles& seq) {
        if (i + seq.size() > all.size()) return false;
        for (size_t k = 0; k < seq.size(); ++k)
            if (all[i + k] != seq[k]) return false;
        return true;
    };
    size_t first = 0;
    while (first < all.size() && !starts(first, program_cycles)) ++first;
    size_t end = first;
    while (end < all.size() && !starts(end, reset_cycles)) ++end;
    return Cycles(all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(end));
}

}  // namespace flash_tests
