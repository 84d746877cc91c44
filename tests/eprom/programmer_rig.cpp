#include "tests/eprom/programmer_rig.h"

#include <stdio.h>

#include <algorithm>

#include <optional>

#include "tests/harness/harness.h"
#include "variants/entries.h"

namespace eprom_tests {

const Programmer eprog_64 = {
    .name = "eprog-64",
    .entry = eprog_64_main,
    .com = "EPROG64.COM",
    .chip = "27c64",
    .chip_bytes = 8 * 1024,
    .banner = "27C64 ROM programmer for RTL8139C    Version 2.10",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64,128 用 です.\r\n",
    .japanese = true,
    .pc98_probe = true,
    .accton_first = true,
    .cycle = Cycle::we,
    .read = Read::w8,
    .writing_caption = "\r\n[ UV/OTP EPROM 書き込み中 ]  \r\n",
    .verify_caption = nullptr,
    .closing_line = "完了です.\r\n",
};

const Programmer eprog_256 = {
    .name = "eprog-256",
    .entry = eprog_256_main,
    .com = "EPROG256.COM",
    .chip = "27c256",
    .chip_bytes = 32 * 1024,
    .banner = "27C256 ROM programmer for RTL8139C   Version 2.00",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin \x1b[36mEPROM 27C256\x1b[m用 です. \r\n",
    .japanese = true,
    .pc98_probe = true,
    .accton_first = true,
    .cycle = Cycle::cs,
    .read = Read::w10,
    .writing_caption = "\r\n[ UV/OTP EPROM 書き込み中 ]  \r\n",
    .verify_caption = nullptr,
    .closing_line = "完了です.\r\n",
};

const Programmer bootrw_1000 = {
    .name = "bootrw-1000",
    .entry = bootrw_1000_main,
    .com = "BRW1000.COM",
    .chip = "27c1000",
    .chip_bytes = 128 * 1024,
    .banner = "RTL8139 EPROM ROM programmer BOOTRW**  version 1.00",
    .purpose_line = "このプログラムは UV/OTPタイプ 32pin EPROM 27C1000用 です. \r\n",
    .japanese = false,
    .pc98_probe = false,
    .accton_first = false,
    .cycle = Cycle::we,
    .read = Read::plain,
    .writing_caption = "\r\n[ EEPROM 書き込み中 ]  \r\n",
    .verify_caption = "\r\n[ 確認：書き込みの結果 ]",
    .closing_line = nullptr,
};

std::string data_pattern(size_t size, size_t period) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        size_t n = i % period;
        bytes[i] = static_cast<char>((n * 7 + (n >> 8)) & 0xFF);
    }
    return bytes;
}

std::vector<uint8_t> as_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

RigOptions blank_chip_for(const Programmer& p) {
    RigOptions options;
    options.chip = p.chip;
    return options;
}

static std::string hex(unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

Dialogue& Dialogue::out_raw(std::string_view bytes) {
    if (!pieces_.empty() && pieces_.back().channel == sim::Channel::out) {
        pieces_.back().bytes += bytes;
    } else {
        pieces_.push_back({sim::Channel::out, std::string(bytes)});
    }
    return *this;
}

Dialogue& Dialogue::err_raw(std::string_view bytes) {
    if (!pieces_.empty() && pieces_.back().channel == sim::Channel::err) {
        pieces_.back().bytes += bytes;
    } else {
        pieces_.push_back({sim::Channel::err, std::string(bytes)});
    }
    return *this;
}

Dialogue& Dialogue::out(std::string_view utf8) { return out_raw(to_cp932(utf8)); }
Dialogue& Dialogue::err(std::string_view utf8) { return err_raw(to_cp932(utf8)); }

Dialogue& Dialogue::startup(uint16_t io_base) {
    err(p_.banner).err("\r\n");
    err(p_.purpose_line);
    err("Realtek/Accton 8139Cネットワークカードがみつかりました.  I/O base =[ " + hex(io_base, 4) + "h ]\r\n");
    return *this;
}

Dialogue& Dialogue::file_loaded(const std::string& name, size_t size) {
    return err("ROM data filename = \"" + name + "\" .   Data filesize = " + std::to_string(size) + " bytes. \r\n");
}

// 128 positions; those past the end of a short file show " --".
Dialogue& Dialogue::file_head(const std::string& file) {
    err("\r\n[ 確認：ファイルデータ 先頭128バイトを表示 ]");
    for (size_t i = 0; i < 128; ++i) {
        if (i % 16 == 0) out("\r\n");
        err(i < file.size() ? " " + hex(static_cast<uint8_t>(file[i]), 2) : std::string(" --"));
    }
    return *this;
}

static void confirmation(Dialogue& d) {
    d.out("\r\n             続けるにはどれかのキーを押して下さい. [ESC]で中止します. \r\n");
}

Dialogue& Dialogue::first_key() {
    err("\r\n");
    confirmation(*this);
    return *this;
}

static void hex_lines(Dialogue& d, const std::vector<uint8_t>& chip, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i % 16 == 0) d.out("\r\n");
        d.err(" " + hex(chip[i], 2));
    }
    d.err("\r\n");
}

Dialogue& Dialogue::rom_head(const std::vector<uint8_t>& chip) {
    err("\r\n[ 確認：現在のROM内容 (start 0000h番地) ] （すべてFFならＯＫ）");
    hex_lines(*this, chip, 128);
    return *this;
}

Dialogue& Dialogue::second_key() {
    out("\r\nこれからを書き込みを開始します.\r\n");
    err(p_.purpose_line);
    confirmation(*this);
    return *this;
}

Dialogue& Dialogue::writing(uint32_t size) {
    out(p_.writing_caption);
    for (uint32_t a = 0; a < size; a += 64) err("Program address=[" + hex(a, 4) + "] \r");
    err("Program address=[" + hex(size - 1, 4) + "] \r");
    return out("\r\n");
}

Dialogue& Dialogue::verify(const std::string& file, const std::vector<uint8_t>& chip) {
    if (p_.verify_caption != nullptr) out(p_.verify_caption);
    hex_lines(*this, chip, file.size() < 128 ? file.size() : 128);
    for (size_t n = 0; n < file.size(); ++n) {
        uint8_t rom = chip[n % chip.size()];
        uint8_t want = static_cast<uint8_t>(file[n]);
        if (rom != want) {
            err("データ不一致がありました. addr=" + hex(static_cast<unsigned>(n), 4) + ", ROM data=" + hex(rom, 2) +
                ", FILE data=" + hex(want, 2) + " \r\n");
        }
    }
    return *this;
}

Dialogue& Dialogue::closing() {
    if (p_.closing_line != nullptr) err(p_.closing_line);
    return *this;
}

Dialogue& Dialogue::whole_run(uint16_t io_base, const std::string& name, const std::string& file,
                              const std::vector<uint8_t>& blank, const std::vector<uint8_t>& programmed) {
    return startup(io_base)
        .file_loaded(name, file.size())
        .file_head(file)
        .first_key()
        .rom_head(blank)
        .second_key()
        .writing(static_cast<uint32_t>(file.size()))
        .verify(file, programmed)
        .closing();
}

Dialogue& Dialogue::fatal(std::string_view utf8) {
    if (p_.japanese) return out(utf8).out(" \x1b[7;5m異常終了\x1b[m\r\n");
    return err(utf8).err("  Abnormaly terminated.\r\n");
}

std::string Dialogue::render() const { return eprom_tests::render(pieces_); }

std::string render(const std::vector<sim::Console::Piece>& log) {
    std::string text;
    for (const sim::Console::Piece& piece : harness::merged_log(log)) {
        std::string utf8 = to_utf8(piece.bytes);
        std::string shown;
        for (char c : utf8) {
            if (c == '\r') {
                shown += "\\r";
            } else if (c == '\x1b') {
                shown += "\\e";
            } else if (c == '\x07') {
                shown += "\\a";
            } else {
                shown += c;
            }
        }
        text += (piece.channel == sim::Channel::out ? "[out] " : "[err] ") + shown + "\n";
    }
    return text;
}

// Calls `line` with each line of the trace but its header and comments.
template <typename Visit>
static void each_line(std::string_view trace, Visit line) {
    while (!trace.empty()) {
        size_t end = trace.find('\n');
        std::string_view one = trace.substr(0, end);
        if (!one.empty() && one[0] != '#') line(one);
        if (end == std::string_view::npos) break;
        trace.remove_prefix(end + 1);
    }
}

std::vector<std::string> trace_lines(std::string_view trace) {
    std::vector<std::string> lines;
    each_line(trace, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// "out32 PPD4 VVVVVVVV": the word, or nothing for any other line.
static std::optional<uint32_t> register_word(std::string_view line) {
    if (line.size() != 19 || !line.starts_with("out32 ") || line.substr(8, 2) != "D4") return std::nullopt;
    uint32_t word = 0;
    for (char c : line.substr(11)) word = word << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return word;
}

std::vector<uint32_t> pulse_words(std::string_view trace) {
    std::vector<uint32_t> words;
    std::optional<uint32_t> last;
    each_line(trace, [&](std::string_view line) {
        if (last && line == "wait 2200") words.push_back(*last);
        last = register_word(line);
    });
    return words;
}

std::set<uint16_t> ports_of(std::string_view trace) {
    std::set<uint16_t> ports;
    each_line(trace, [&](std::string_view line) {
        if (line.starts_with("wait ")) {
            ports.insert(0x005F);
        } else if (line.size() > 10) {
            ports.insert(static_cast<uint16_t>(std::stoul(std::string(line.substr(6, 4)), nullptr, 16)));
        }
    });
    return ports;
}

std::vector<uint32_t> register_words(std::string_view trace) {
    std::vector<uint32_t> words;
    each_line(trace, [&](std::string_view line) {
        if (std::optional<uint32_t> word = register_word(line)) words.push_back(*word);
    });
    return words;
}

std::vector<std::string> cycle_trace(Cycle cycle, uint16_t port, uint16_t address, uint8_t data) {
    auto word = [&](uint8_t control) {
        return "out32 " + hex(port, 4) + " " + hex(static_cast<unsigned>(data) << 24 | control << 16 | address, 8);
    };
    if (cycle == Cycle::we) {
        return {"wait 1",    word(0x06), "wait 1", word(0x0E), "wait 1", word(0x0A), "wait 2200", word(0x0E),
                "wait 2",    word(0x0A), "wait 1", word(0x0E), "wait 2", word(0x0A), "wait 1",    word(0x0E),
                "wait 2"};
    }
    return {"wait 1", word(0x1E), "wait 4", word(0x0A), "wait 2200", word(0x1E), "wait 4"};
}

Outcome run_with(HostRig& rig, const Programmer& p, const std::string& file, const std::string& keys) {
    rig.put_file("ROM.BIN", file);
    rig.keys(keys);
    Outcome run;
    run.result = rig.run(p.entry, {"ROM.BIN"});
    run.trace = rig.trace();
    run.log = render(rig.machine().console().log());
    return run;
}

std::vector<uint8_t> programmed(std::vector<uint8_t> chip, const std::string& file) {
    for (size_t n = 0; n < file.size(); ++n) chip[n % chip.size()] &= static_cast<uint8_t>(file[n]);
    return chip;
}

void expect_one_pulse_per_byte(std::string_view trace, const std::string& file) {
    const std::vector<uint32_t> pulses = pulse_words(trace);
    ASSERT_EQ(pulses.size(), file.size());
    for (size_t n = 0; n < pulses.size(); ++n) {
        const uint32_t want = static_cast<uint32_t>(static_cast<uint8_t>(file[n])) << 24 | 0x0A << 16 | (n & 0xFFFF);
        if (pulses[n] != want) {
            ADD_FAILURE() << "pulse " << n << " has word " << hex(pulses[n], 8) << ", not " << hex(want, 8);
            return;
        }
    }
}

size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return at.first == a.end() ? no_difference : static_cast<size_t>(at.first - a.begin());
}

std::string programmer_name(const ::testing::TestParamInfo<const Programmer*>& info) {
    std::string name = info.param->name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

}  // namespace eprom_tests
