#include "tests/readers/reader_rig.h"

#include <stdio.h>

#include "sim/dos.h"
#include "sim/trace.h"
#include "tests/harness/harness.h"
#include "variants/entries.h"

namespace reader_tests {

const Reader epdump_64 = {
    .name = "epdump-64", .entry = epdump_64_main, .com = "EPDUMP64.COM", .chip = "27c64", .chip_bytes = 8192,
    .read_size = 8192, .progress_interval = 512, .vpp_advice = true, .read = Read::w8, .saves_in_halves = false,
    .progress_lines = 16, .last_progress = "addr=1E00\r",
    .banner = "RTL8139 UV-EPROM(27C64) reader EPDUMP64  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64/128用 です. \r\n",
};
// Reads the whole 27C128, not only its lower half.
const Reader epdump_128 = {
    .name = "epdump-128", .entry = epdump_128_main, .com = "EPDMP128.COM", .chip = "27c128", .chip_bytes = 16384,
    .read_size = 16384, .progress_interval = 512, .vpp_advice = true, .read = Read::w8, .saves_in_halves = false,
    .progress_lines = 32, .last_progress = "addr=3E00\r",
    .banner = "RTL8139 UV-EPROM(27C128) reader EPDUMP128  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64/128用 です. \r\n",
};
const Reader epdump_256 = {
    .name = "epdump-256", .entry = epdump_256_main, .com = "EPDMP256.COM", .chip = "27c256", .chip_bytes = 32768,
    .read_size = 32768, .progress_interval = 512, .vpp_advice = true, .read = Read::w10, .saves_in_halves = false,
    .progress_lines = 64, .last_progress = "addr=7E00\r",
    .banner = "RTL8139 UV-EPROM(27C256) reader EPDUMP256  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C256用 です. \r\n",
};
const Reader epdump_512 = {
    .name = "epdump-512", .entry = epdump_512_main, .com = "EPDMP512.COM", .chip = "27c512", .chip_bytes = 65536,
    .read_size = 65536, .progress_interval = 1024, .vpp_advice = false, .read = Read::w8, .saves_in_halves = true,
    .progress_lines = 64, .last_progress = "addr=FC00\r",
    .banner = "RTL8139 UV-EPROM(27C512) reader EPDUMP512  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C512用 です. \r\n",
};

std::string reader_name(const ::testing::TestParamInfo<const Reader*>& info) {
    std::string name = info.param->name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

std::vector<uint8_t> chip_pattern(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + (n >> 8) * 13 + (n >> 13));
    return bytes;
}

RigOptions rig_for(const Reader& r) {
    RigOptions options;
    options.chip = r.chip;
    options.chip_contents = chip_pattern(r.chip_bytes);
    return options;
}

std::string as_string(const std::vector<uint8_t>& bytes, size_t count) {
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

Dialogue& Dialogue::out(std::string_view utf8) {
    pieces_.push_back({sim::Channel::out, to_cp932(utf8)});
    return *this;
}

Dialogue& Dialogue::err(std::string_view utf8) {
    pieces_.push_back({sim::Channel::err, to_cp932(utf8)});
    return *this;
}

Dialogue& Dialogue::checks() {
    err(std::string(r_.banner) + "\r\n");
    err(r_.purpose_line);
    if (r_.vpp_advice) err("※　読み出しの際はVppに12Vを加えないほうが安全です（5Vにはする必要あり）.\r\n");
    return *this;
}

Dialogue& Dialogue::card_found(uint16_t io_base) {
    char line[40];
    snprintf(line, sizeof line, "  I/O base =[ %04Xh ]\r\n", io_base);
    return err("Realtek/Accton 8139Cネットワークカードがみつかりました.").err(line);
}

Dialogue& Dialogue::prompt() {
    return err("コマンド引数が空です. ROM データファイル名を与えてください. \r\n")
        .err("作成するファイルの名前を入力して下さい==>");
}

Dialogue& Dialogue::typed() { return err("\r\n"); }

Dialogue& Dialogue::output_name(std::string_view name) {
    return err("出力するデータファイル名＝\"" + std::string(name) + "\" .   \r\n");
}

Dialogue& Dialogue::confirmation() {
    return out("\r\n             続けるにはどれかのキーを押して下さい. [ESC]で中止します. \r\n");
}

Dialogue& Dialogue::progress() {
    for (uint32_t n = 0; n < r_.read_size; n += r_.progress_interval) {
        char line[16];
        snprintf(line, sizeof line, "addr=%04X\r", n);
        err(line);
    }
    return *this;
}

Dialogue& Dialogue::done() { return err("完了です.\r\n"); }

Dialogue& Dialogue::whole_run(std::string_view name) {
    return checks().card_found().output_name(name).confirmation().progress().done();
}

Dialogue& Dialogue::fatal(std::string_view utf8) { return out(utf8).out(" \x1b[7;5m異常終了\x1b[m\r\n"); }

Dialogue& Dialogue::file_error(std::string_view name, std::string_view what) {
    return out(" \r\nファイル［").out(name).out(what).out(" \x07\x07\x1b[41mｴﾗｰ\x1b[m\r\n");
}

std::string Dialogue::render() const { return reader_tests::render(pieces_); }

std::string Dialogue::text(sim::Channel channel) const {
    std::string bytes;
    for (const sim::Console::Piece& piece : pieces_) {
        if (piece.channel == channel) bytes += piece.bytes;
    }
    return bytes;
}

std::string render(const std::vector<sim::Console::Piece>& log) { return to_utf8(harness::render_log(log)); }

static std::string hex_line(const char* mnemonic, uint32_t value) {
    char line[40];
    snprintf(line, sizeof line, "%-5s %04X %08X", mnemonic, flash_register_port, value);
    return line;
}

std::vector<std::string> read_cycle_trace(const Reader& r, uint16_t address, uint8_t data) {
    const uint32_t control = r.read == Read::w8 ? 0x06 : 0x16;
    const char* sample_wait = r.read == Read::w8 ? "wait 8" : "wait 10";
    const uint32_t word = control << 16 | address;
    return {
        hex_line("out32", word),
        sample_wait,
        hex_line("in32", static_cast<uint32_t>(data) << 24 | word),
        "wait 22",
        hex_line("out32", 0x001E0000),
        "wait 22",
    };
}

std::string escape_controls(std::string_view bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c < 0x20) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

std::string console_mark(sim::Channel channel, std::string_view cp932) {
    return (channel == sim::Channel::out ? "out " : "err ") + escape_controls(cp932);
}

std::string console_before_bus(std::string_view trace, sim::Channel channel) {
    const std::string tag = channel == sim::Channel::out ? "# out " : "# err ";
    std::string text;
    for (const std::string& line : trace_lines(trace, true)) {
        if (!line.starts_with("# ")) break;
        if (line.starts_with(tag)) text += line.substr(tag.size());
    }
    return text;
}

void mark_console_in_trace(HostRig& rig) {
    sim::Machine& machine = rig.machine();
    machine.console().on_output = [&machine](sim::Channel channel, std::string_view bytes) {
        machine.trace().comment(console_mark(channel, bytes));
    };
}

std::vector<std::string> trace_lines(std::string_view trace, bool keep_comments) {
    std::vector<std::string> lines;
    size_t start = 0;
    bool header = true;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string_view::npos) end = trace.size();
        std::string_view line = trace.substr(start, end - start);
        start = end + 1;
        if (header) {
            header = false;
            continue;
        }
        if (line.starts_with('#') && !keep_comments) continue;
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> expected_read_trace(const Reader& r, const std::vector<uint8_t>& chip, bool console) {
    std::vector<std::string> lines;
    lines.reserve(r.read_size * 6 + 70);
    for (uint32_t n = 0; n < r.read_size; ++n) {
        const uint16_t address = static_cast<uint16_t>(n);
        for (std::string& line : read_cycle_trace(r, address, chip[n % chip.size()])) lines.push_back(std::move(line));
        if (console && n % r.progress_interval == 0) {
            char progress[16];
            snprintf(progress, sizeof progress, "addr=%04X\r", n);
            lines.push_back("# " + console_mark(sim::Channel::err, progress));
        }
    }
    if (console) lines.push_back("# " + console_mark(sim::Channel::err, to_cp932("完了です.\r\n")));
    return lines;
}

void expect_same_lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    if (i == actual.size() && i == expected.size()) return;
    auto at = [i](const std::vector<std::string>& lines) {
        return i < lines.size() ? "\"" + lines[i] + "\"" : std::string("(the trace ends)");
    };
    ADD_FAILURE() << "traces differ at line " << i + 1 << " of " << expected.size() << " expected, " << actual.size()
                  << " seen\n  expected: " << at(expected) << "\n  seen:     " << at(actual);
}

void expect_files(const Files& actual, const Files& expected) {
    std::vector<std::string> actual_names, expected_names;
    for (const auto& entry : actual) actual_names.push_back(entry.first);
    for (const auto& entry : expected) expected_names.push_back(entry.first);
    EXPECT_EQ(actual_names, expected_names) << "the files on the drive";
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) continue;
        size_t i = 0;
        while (i < bytes.size() && i < found->second.size() && bytes[i] == found->second[i]) ++i;
        EXPECT_TRUE(found->second == bytes) << name << ": " << found->second.size() << " bytes, expected "
                                            << bytes.size() << "; first difference at offset " << i;
    }
}

size_t bus_accesses(std::string_view trace) {
    size_t count = 0;
    for (const std::string& line : trace_lines(trace)) {
        if (!line.starts_with("wait")) ++count;
    }
    return count;
}

Outcome run_reader(HostRig& rig, const Reader& r, const std::vector<std::string>& args, const std::string& keys) {
    rig.keys(keys);
    Outcome outcome;
    outcome.result = rig.run(r.entry, args);
    outcome.trace = rig.trace();
    outcome.log = render(rig.machine().console().log());
    return outcome;
}

std::vector<FileWrite> file_writes(HostRig& rig) {
    std::vector<FileWrite> writes;
    for (const sim::DosCall& call : rig.machine().dos().calls()) {
        if (call.function == 0x40) writes.emplace_back(call.count, call.answer.failed ? 0 : call.answer.value);
    }
    return writes;
}

}  // namespace reader_tests
