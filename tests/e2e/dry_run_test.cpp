// Dry runs as a PC-98 owner makes them: one of the nine .COM files under
// pc98run with an image or an output name, each run judged by pc98run's
// own lines (warnings before harm, chip warnings, the verdict) and its exit
// code.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/broken_run.h"
#include "tests/e2e/pc98run_fixture.h"
#include "variants/catalog.h"

namespace {

using e2e::own_lines;

// What a reader's chip holds and what the README's image is made of.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<char>(n * 7 + (n >> 8));
    return bytes;
}

const std::string zeros_256(256, '\0');

struct DryRun {
    const char* name;
    const char* program;                       // in the build's dos folder
    std::vector<std::string> words;            // options, then the program's argument
    std::map<std::string, std::string> files;  // in the drive folder
    const char* keys;
    int exit_code;
    // pc98run's own lines, "pc98run: " taken off, each as it begins.
    std::vector<std::string> lines;
};

const char* const time_line = "on a PC-98 the run takes ";
const char* const all_ff = "the chip reads all FFh there: an empty socket, a dead chip or a blank one";
const char* const no_warnings = "chip warnings: none";

std::vector<std::string> short_pulse_lines() {
    std::vector<std::string> lines;
    for (int n = 0; n < 10; ++n)
        lines.push_back("warning: 27C64: byte 000" + std::to_string(n) +
                        "h: programming pulse 70 us, needs at least 95 us");
    lines.push_back("warning: and 246 more like it (short-pulse)");
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string eprog64_default = "chip 27c64 (the default for eprog-64) in the socket of card ";
const std::string epdump64_default = "chip 27c64 (the default for epdump-64) in the socket of card ";
const std::string blank_vs_zeros = "the chip does not hold ROM.BIN: 256 of its 256 bytes differ, from 0000h to 00FFh";
const std::string first_ff_00 = "first differences (address: chip, file): 0000h: FF, 00; 0001h: FF, 00;";

const std::vector<DryRun> dry_runs = {
    {"readme_image_of_the_chips_size",
     "EPROG256.COM",
     {"BOOTROM.BIN"},
     {{"BOOTROM.BIN", pattern(0x8000)}},
     "\r\r",
     0,
     {"chip 27c256 (the default for eprog-256) in the socket of card 1, 10EC:8139 at I/O E000h (where eprog-256's "
      "card search settles)",
      "the chip holds BOOTROM.BIN byte for byte (32768 bytes from 0000h)", time_line, no_warnings}},
    // The same wrap on the smallest chip, whose run takes a quarter of the time.
    {"an_image_twice_the_chips_size",
     "EPROG64.COM",
     {"BOOTROM.BIN"},
     {{"BOOTROM.BIN", pattern(0x4000)}},
     "\r\r",
     2,
     {"warning: BOOTROM.BIN holds 16384 bytes, more than the 27c64's 8192: the chip's addresses end at 1FFFh, so the "
      "file's bytes from 2000h on wrap onto 0000h-1FFFh again",
      "chip 27c64 (the default for eprog-64) in the socket of card 1",
      "the chip does not hold BOOTROM.BIN: ", "first differences (address: chip, file): ", time_line, no_warnings}},
    {"twice_the_chips_size_is_said_before_the_first_key",
     "EPROG256.COM",
     {"BOOTROM.BIN"},
     {{"BOOTROM.BIN", pattern(0x10000)}},
     "\x1b",
     1,
     {"warning: BOOTROM.BIN holds 65536 bytes, more than the 27c256's 32768", "chip 27c256",
      "the chip does not hold BOOTROM.BIN: ", "first differences", all_ff, time_line, no_warnings}},

    // The chip sits where the program looks: two cards, both orders.
    {"realtek_first_program_realtek_card_first",
     "EPDUMP64.COM",
     {"--card", "10EC:8139@0000E001", "--card", "1113:1211@0000D001", "OUT.BIN"},
     {},
     "\r",
     0,
     {epdump64_default + "1, 10EC:8139 at I/O E000h (where epdump-64's card search settles)",
      "OUT.BIN holds the chip byte for byte (8192 bytes from 0000h)", time_line, no_warnings}},
    {"realtek_first_program_accton_card_first",
     "EPDUMP64.COM",
     {"--card", "1113:1211@0000D001", "--card", "10EC:8139@0000E001", "OUT.BIN"},
     {},
     "\r",
     0,
     {epdump64_default + "2, 10EC:8139 at I/O E000h (where epdump-64's card search settles)",
      "OUT.BIN holds the chip byte for byte (8192 bytes from 0000h)", time_line, no_warnings}},
    {"accton_first_program_realtek_card_first",
     "EPROG64.COM",
     {"--card", "10EC:8139@0000E001", "--card", "1113:1211@0000D001", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     0,
     {eprog64_default + "2, 1113:1211 at I/O D000h (where eprog-64's card search settles)",
      "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)", time_line, no_warnings}},
    {"accton_first_program_accton_card_first",
     "EPROG64.COM",
     {"--card", "1113:1211@0000D001", "--card", "10EC:8139@0000E001", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     0,
     {eprog64_default + "1, 1113:1211 at I/O D000h (where eprog-64's card search settles)",
      "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)", time_line, no_warnings}},
    // BARs the programs refuse: bits 4-7 set, a memory BAR; and of two
    // cards of one ID pair only the first counts.
    {"a_refused_io_bar_sends_the_program_to_the_other_card",
     "EPROG64.COM",
     {"--card", "1113:1211@0000D0F1", "--card", "10EC:8139@0000E001", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     0,
     {eprog64_default + "2, 10EC:8139 at I/O E000h (where eprog-64's card search settles)",
      "the chip holds ROM.BIN byte for byte", time_line, no_warnings}},
    {"a_memory_bar_sends_the_program_to_the_other_card",
     "EPROG64.COM",
     {"--card", "1113:1211@D0000000", "--card", "10EC:8139@0000E001", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     0,
     {eprog64_default + "2, 10EC:8139 at I/O E000h", "the chip holds ROM.BIN byte for byte", time_line, no_warnings}},
    {"only_the_first_card_of_a_pair_counts",
     "EPDUMP64.COM",
     {"--card", "10EC:8139@0000E0F1", "--card", "10EC:8139@0000E101", "OUT.BIN"},
     {},
     "\r",
     255,
     {epdump64_default + "1, 10EC:8139 with BAR0 0000E0F1, no usable I/O base (the program's card search finds no "
                         "card it can use)",
      "the program opened and created no file: there is nothing to compare the chip with", time_line, no_warnings}},
    {"chip_card_puts_the_chip_where_asked",
     "EPROG64.COM",
     {"--card", "1113:1211@0000D001", "--card", "10EC:8139@0000E001", "--chip-card", "2", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     {eprog64_default + "2, 10EC:8139 at I/O E000h (--chip-card)", blank_vs_zeros, first_ff_00, all_ff, time_line,
      no_warnings}},

    // Chips the program is not for, or larger than it reaches.
    {"a_renamed_program_gets_the_fallback_chip_and_a_warning",
     "FLASH.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r\r",
     2,
     {"warning: pc98run does not know FLASH.COM (it is none of the nine programs by its name), so the socket holds "
      "its fallback chip, rom; give --chip for the chip you mean",
      "chip rom (pc98run's fallback: it does not know FLASH.COM) in the socket of card 1, 10EC:8139 at I/O E000h "
      "(where a Realtek-first card search settles)",
      blank_vs_zeros, first_ff_00, all_ff, time_line, no_warnings}},
    {"a_chip_the_program_is_not_made_for",
     "EPROG256.COM",
     {"--chip", "27C512", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\x1b",
     1,
     {"warning: the socket holds a 27c512, which eprog-256 is not made for (it is made for the 27c256)",
      "chip 27c512 (--chip) in the socket of card 1", blank_vs_zeros, first_ff_00, all_ff, time_line, no_warnings}},
    {"an_empty_socket",
     "EPROG64.COM",
     {"--chip", "none", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\x1b",
     1,
     {"warning: the socket is empty, which eprog-64 is not made for (it is made for the 27c64 or 27c128)",
      "chip none (--chip)",
      "the chip does not hold ROM.BIN: 256 of its 256 bytes differ, all at 0000h and above, "
      "past the chip's end",
      first_ff_00, all_ff, time_line, no_warnings}},
    {"a_chip_larger_than_a_programmer_reaches",
     "BRW1000.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\x1b",
     1,
     {"warning: bootrw-1000 reaches 0000h-FFFFh of the 27c1000's 131072 bytes: nothing is programmed at 10000h-1FFFFh",
      "chip 27c1000 (the default for bootrw-1000)", blank_vs_zeros, first_ff_00, all_ff, time_line, no_warnings}},
    {"a_chip_larger_than_a_reader_reads",
     "EPDUMP64.COM",
     {"--chip", "27c128", "OUT.BIN"},
     {},
     "\r",
     0,
     {"warning: epdump-64 reads 0000h-1FFFh of the 27c128's 16384 bytes: 2000h-3FFFh is not copied",
      "chip 27c128 (--chip) in the socket of card 1", "OUT.BIN holds the chip byte for byte (8192 bytes from 0000h)",
      time_line, no_warnings}},

    // A flash chip kept before it is erased: epdump-512's read cycle reads
    // it, and no warning says otherwise.
    {"epdmp512_saves_an_at29c512",
     "EPDMP512.COM",
     {"--chip", "at29c512", "ORIGINAL.BIN"},
     {},
     "\r",
     0,
     {"chip at29c512 (--chip) in the socket of card 1",
      "ORIGINAL.BIN holds the chip byte for byte (65536 bytes from 0000h)", time_line, no_warnings}},
    {"epdmp512_saves_the_lower_half_of_an_sst39sf010a",
     "EPDMP512.COM",
     {"--chip", "sst39sf010a", "ORIGINAL.BIN"},
     {},
     "\r",
     0,
     {"warning: epdump-512 reads 0000h-FFFFh of the sst39sf010a's 131072 bytes: 10000h-1FFFFh is not copied",
      "chip sst39sf010a (--chip) in the socket of card 1",
      "ORIGINAL.BIN holds the chip byte for byte (65536 bytes from 0000h)", time_line, no_warnings}},

    // Faults, and timing the chip refuses.
    {"a_stuck_bit",
     "BRWPAGE.COM",
     {"--fault", "stuck:12:01:1", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r\r",
     2,
     {"chip at29c512 (the default for bootrw-page) in the socket of card 1",
      "the chip does not hold ROM.BIN: 1 of its 256 bytes differs, at 0012h",
      "first differences (address: chip, file): 0012h: 01, 00", time_line, no_warnings}},
    {"a_dead_chip_under_a_reader",
     "EPDUMP64.COM",
     {"--fault", "dead", "OUT.BIN"},
     {},
     "\r",
     0,
     {epdump64_default + "1", "OUT.BIN holds the chip byte for byte (8192 bytes from 0000h)", all_ff, time_line,
      no_warnings}},
    // 32 ns: the reads of 8 wait-port writes just meet the chip's 250 ns access time.
    {"a_pulse_too_short_warns_ten_times_then_counts",
     "EPROG64.COM",
     {"--wait-ns", "32", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     joined(short_pulse_lines(), {eprog64_default + "1", blank_vs_zeros, first_ff_00, all_ff,
                                  "on a PC-98 the run takes under 0.1 s (by the virtual clock, the wait port at 32 ns",
                                  "chip warnings: 256 short-pulse"})},

    // pc98run's own ends.
    {"keys_that_run_out_break_the_run_off_with_70_and_still_judge",
     "BRWPAGE.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r",
     sim::broken_run_exit_code,
     {"no key left for the program (--keys ran out and standard input is no terminal)", "chip at29c512", blank_vs_zeros,
      first_ff_00, all_ff, time_line, no_warnings}},
    {"quiet_drops_the_verdict", "EPROG64.COM", {"--quiet", "ROM.BIN"}, {{"ROM.BIN", zeros_256}}, "\r\r", 0, {}},
};

void PrintTo(const DryRun& d, std::ostream* os) { *os << d.name; }

class DryRunOf : public e2e::Pc98run, public testing::WithParamInterface<DryRun> {};

TEST_P(DryRunOf, ends_with_its_exit_code_and_pc98runs_lines) {
    const DryRun& d = GetParam();
    for (const auto& [name, bytes] : d.files) put("drive/" + name, bytes);
    std::string program = com(d.program);
    if (d.program == std::string("FLASH.COM")) {
        std::filesystem::copy_file(com("BRWPAGE.COM"), file("FLASH.COM"));
        program = file("FLASH.COM").string();
    }
    std::vector<std::string> args = {"--keys", d.keys};
    args.insert(args.end(), d.words.begin(), d.words.end() - 1);
    args.push_back(program);
    args.push_back(d.words.back());
    const e2e::Spawned r = run(args);
    EXPECT_EQ(r.exit_code, d.exit_code);
    const std::vector<std::string> lines = own_lines(r.err);
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    ASSERT_EQ(lines.size(), d.lines.size()) << all;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(d.lines[i])) << "line " << i << all;
}

INSTANTIATE_TEST_SUITE_P(Table, DryRunOf, testing::ValuesIn(dry_runs),
                         [](const testing::TestParamInfo<DryRun>& info) { return std::string(info.param.name); });

// The catalog's search orders and reaches are the programs' own: each of
// the nine, with both cards present, names in its verdict the card whose
// I/O base it printed, and a reader's file is as long as the catalog says.
class EachProgram : public e2e::Pc98run, public testing::WithParamInterface<variants::ProgramInfo> {};

TEST_P(EachProgram, finds_the_chip_in_the_card_the_verdict_names) {
    const variants::ProgramInfo& p = GetParam();
    put("drive/ROM.BIN", zeros_256);
    const e2e::Spawned r = run({"--card", "10EC:8139@0000E001", "--card", "1113:1211@0000D001", "--keys",
                                p.reads_chip ? "\r" : "\x1b", com(p.com_name), p.reads_chip ? "OUT.BIN" : "ROM.BIN"});
    EXPECT_EQ(r.exit_code, p.reads_chip ? 0 : 1) << r.err;
    const bool accton = p.search_order == SearchOrder::accton_first;
    EXPECT_NE(r.err.find(accton ? "I/O base =[ D000h ]" : "I/O base =[ E000h ]"), std::string::npos) << r.err;
    const std::vector<std::string> lines = own_lines(r.err);
    const auto placement =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("chip "); });
    ASSERT_NE(placement, lines.end()) << r.err;
    const std::string card = accton ? "card 2, 1113:1211 at I/O D000h" : "card 1, 10EC:8139 at I/O E000h";
    EXPECT_NE(placement->find(card), std::string::npos) << *placement;
    if (p.reads_chip) {
        EXPECT_EQ(std::filesystem::file_size(drive() / "OUT.BIN"), p.reach_bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalog, EachProgram, testing::ValuesIn(variants::program_catalog),
                         [](const testing::TestParamInfo<variants::ProgramInfo>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The nine on a card whose socket is wired short of the full 32 pins: what
// each prints, its exit code, and the verdict's word on the wiring. The
// flash chips hold the pattern, so that the ID line shows what it reads.
struct OnWiring {
    const char* program;
    const char* wiring;     // --card 10EC:8139,<wiring>
    int exit_code;
    const char* printed;    // in the guest's output (UTF-8)
    const char* verdict;    // one of pc98run's own lines begins so
};

const char* const empty_28 = "the socket is empty, which ";
const OnWiring on_wirings[] = {
    {"BRWPAGE.COM", "28-pin", 2, "Flash ROM ID = FFFF", empty_28},
    {"BRWBYTE.COM", "28-pin", 2, "Flash ROM ID = FFFF", empty_28},
    {"EPDUMP64.COM", "28-pin", 0, "完了です.", empty_28},
    {"EPDMP128.COM", "28-pin", 0, "完了です.", empty_28},
    {"EPDMP256.COM", "28-pin", 0, "完了です.", "OUT.BIN does not hold the chip"},
    {"EPDMP512.COM", "28-pin", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPROG64.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF", empty_28},
    {"EPROG256.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF",
     "the chip does not hold ROM.BIN"},
    {"BRW1000.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF", empty_28},
    // The ID command never reaches the chip: the ID line shows its bytes
    // at 0001h and 0000h, and the erase never comes through.
    {"BRWPAGE.COM", "no-we", 255, "Flash ROM ID = 0700", "the chip does not hold ROM.BIN"},
    {"BRWBYTE.COM", "no-we", 255, "Flash ROM ID = 0700", "the chip does not hold ROM.BIN"},
    {"EPDUMP64.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP128.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP256.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP512.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPROG64.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF",
     "the chip does not hold ROM.BIN"},
    {"EPROG256.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF",
     "the chip does not hold ROM.BIN"},
    {"BRW1000.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF",
     "the chip does not hold ROM.BIN"},
};

void PrintTo(const OnWiring& w, std::ostream* os) { *os << w.program << " " << w.wiring; }

class OnCardWiring : public e2e::Pc98run, public testing::WithParamInterface<OnWiring> {};

TEST_P(OnCardWiring, prints_what_the_card_lets_it_and_the_verdict_names_the_wiring) {
    const OnWiring& w = GetParam();
    const std::string wiring = w.wiring;
    const bool reader = std::string(w.program).starts_with("EPD");
    const bool flash = std::string(w.program).starts_with("BRWPAGE") || std::string(w.program).starts_with("BRWBYTE");
    put("drive/ROM.BIN", flash ? zeros_256 : pattern(256));
    std::vector<std::string> args = {"--card", "10EC:8139," + wiring, "--keys", "\r\r\r"};
    if (flash && wiring == "no-we") {
        put("chip.rom", pattern(0x10000));
        args.insert(args.end(), {"--rom", file("chip.rom").string()});
    }
    args.insert(args.end(), {com(w.program), reader ? "OUT.BIN" : "ROM.BIN"});
    const e2e::Spawned r = run(args);
    EXPECT_EQ(r.exit_code, w.exit_code) << r.err;
    EXPECT_NE((r.out + r.err).find(w.printed), std::string::npos) << r.out << r.err;
    const std::vector<std::string> lines = own_lines(r.err);
    const std::string named = wiring == "28-pin" ? "the 28-pin socket has no WE# and no A16"
                                                 : "the socket's WE# is tied inactive";
    const auto placement =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("chip "); });
    ASSERT_NE(placement, lines.end()) << r.err;
    EXPECT_TRUE(placement->ends_with(named)) << *placement;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.starts_with(w.verdict) || l.starts_with(std::string("warning: ") + w.verdict); }))
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(Wirings, OnCardWiring, testing::ValuesIn(on_wirings),
                         [](const testing::TestParamInfo<OnWiring>& info) {
                             std::string name = std::string(info.param.program) + "_" + info.param.wiring;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace

namespace variants {
void PrintTo(const ProgramInfo& p, std::ostream* os) { *os << p.com_name; }
}  // namespace variants
