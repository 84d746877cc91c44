#include "tests/readers/reader_rig.h"

#include "sim/dos.h"
#include "sim/trace.h"
#include "variants/entries.h"

namespace reader_tests {

const Reader epdump_64 = {
    .name = "epdump-64",
    .entry = epdump_64_main,
    .com = "EPDUMP64.COM",
    .chip = "27c64",
    .chip_bytes = 8192,
    .read_size = 8192,
    .progress_interval = 512,
    .vpp_advice = true,
    .read = Read::w8,
    .saves_in_halves = false,
    .progress_lines = 16,
    .last_progress = "addr=1E00\r",
    .banner = "RTL8139 UV-EPROM(27C64) reader EPDUMP64  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64/128用 です. \r\n",
};
// Reads the whole 27C128, not only its lower half.
const Reader epdump_128 = {
    .name = "epdump-128",
    .entry = epdump_128_main,
    .com = "EPDMP128.COM",
    .chip = "27c128",
    .chip_bytes = 16384,
    .read_size = 16384,
    .progress_interval = 512,
    .vpp_advice = true,
    .read = Read::w8,
    .saves_in_halves = false,
    .progress_lines = 32,
    .last_progress = "addr=3E00\r",
    .banner = "RTL8139 UV-EPROM(27C128) reader EPDUMP128  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64/128用 です. \r\n",
};
const Reader epdump_256 = {
    .name = "epdump-256",
    .entry = epdump_256_main,
    .com = "EPDMP256.COM",
    .chip = "27c256",
    .chip_bytes = 32768,
    .read_size = 32768,
    .progress_interval = 512,
    .vpp_advice = true,
    .read = Read::w10,
    .saves_in_halves = false,
    .progress_lines = 64,
    .last_progress = "addr=7E00\r",
    .banner = "RTL8139 UV-EPROM(27C256) reader EPDUMP256  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C256用 です. \r\n",
};
const Reader epdump_512 = {
    .name = "epdump-512",
    .entry = epdump_512_main,
    .com = "EPDMP512.COM",
    .chip = "27c512",
    .chip_bytes = 65536,
    .read_size = 65536,
    .progress_interval = 1024,
    .vpp_advice = false,
    .read = Read::w8,
    .saves_in_halves = true,
    .progress_lines = 64,
    .last_progress = "addr=FC00\r",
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

TestMachine machine_for(const Reader& r) {
    TestMachine machine;
    machine.chip = r.chip;
    machine.rom = chip_pattern(r.chip_bytes);
    return machine;
}

std::string as_string(const std::vector<uint8_t>& bytes, size_t count) {
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

static std::string progress_line(uint32_t address) { return "addr=" + hex(address, 4) + "\r"; }
static constexpr std::string_view done_line = "完了です.\r\n";

Dialogue& Dialogue::checks() {
    err(std::string(r_.banner) + "\r\n");
    err(r_.purpose_line);
    if (r_.vpp_advice) err("※　読み出しの際はVppに12Vを加えないほうが安全です（5Vにはする必要あり）.\r\n");
    return *this;
}

Dialogue& Dialogue::prompt() { return no_argument().err("作成するファイルの名前を入力して下さい==>"); }

Dialogue& Dialogue::typed() { return err("\r\n"); }

Dialogue& Dialogue::output_name(std::string_view name) {
    return err("出力するデータファイル名＝\"" + std::string(name) + "\" .   \r\n");
}

Dialogue& Dialogue::up_to_the_read(std::string_view name) {
    return checks().card_found(realtek_io_base).output_name(name).continue_prompt();
}

Dialogue& Dialogue::up_to_the_prompt() { return checks().card_found(realtek_io_base).prompt(); }

Dialogue& Dialogue::progress() {
    for (uint32_t n = 0; n < r_.read_size; n += r_.progress_interval) err(progress_line(n));
    return *this;
}

Dialogue& Dialogue::done() { return err(done_line); }

Dialogue& Dialogue::whole_run(std::string_view name) { return up_to_the_read(name).progress().done(); }

Dialogue& Dialogue::fatal(std::string_view utf8) { return ConsoleBuilder::fatal(MessageSet::japanese, utf8); }

Dialogue& Dialogue::file_error(std::string_view name, std::string_view what) {
    return out(" \r\nファイル［").out(name).out(what).out(" \x07\x07\x1b[41mｴﾗｰ\x1b[m\r\n");
}

Dialogue& Dialogue::create_error(std::string_view name) { return file_error(name, "］を作成できません."); }
Dialogue& Dialogue::write_error(std::string_view name) { return file_error(name, "］で重大な書込みエラーです."); }

Dialogue& Dialogue::card_not_found() {
    return err("Realtek/Accton 8139Cネットワークカードが").fatal("みつかりません. ");
}

Dialogue& Dialogue::no_pci_bios() {
    return err(std::string(r_.banner) + "\r\n").fatal("PCI BIOSがありません. この機種では実行できません.");
}

std::string console_mark(sim::Channel channel, std::string_view cp932) {
    return (channel == sim::Channel::out ? "out " : "err ") + shown(cp932);
}

std::string console_before_bus(std::string_view trace, sim::Channel channel) {
    const std::string tag = channel == sim::Channel::out ? "# out " : "# err ";
    std::string text;
    for (const std::string& line : trace_lines(trace, Comments::keep)) {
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

std::vector<std::string> expected_read_trace(const Reader& r, const std::vector<uint8_t>& chip, bool console) {
    ExpectedTrace trace;
    for (uint32_t n = 0; n < r.read_size; ++n) {
        const uint8_t data = chip[n % chip.size()];
        if (r.read == Read::w8) {
            trace.rom_read_byte_w8(n, data);
        } else {
            trace.rom_read_byte_w10(n, data);
        }
        if (console && n % r.progress_interval == 0) trace.comment(console_mark(sim::Channel::err, progress_line(n)));
    }
    if (console) trace.comment(console_mark(sim::Channel::err, to_cp932(done_line)));
    return trace.lines();
}

Outcome run_reader(HostRig& rig, const Reader& r, const std::vector<std::string>& args, const std::string& keys) {
    rig.keys(keys);
    Outcome outcome;
    outcome.result = rig.run(r.entry, args);
    outcome.trace = rig.trace();
    outcome.log = render(rig.console());
    return outcome;
}

std::vector<FileWrite> file_writes(HostRig& rig) {
    std::vector<FileWrite> writes;
    for (const sim::DosCall& call : rig.machine().dos().calls()) {
        if (call.function == sim::dos_write_file_or_device)
            writes.emplace_back(call.count, call.answer.failed ? 0 : call.answer.value);
    }
    return writes;
}

}  // namespace reader_tests
