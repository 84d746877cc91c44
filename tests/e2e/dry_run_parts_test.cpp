// The pieces of a dry run in process: the option parser on hostile words,
// "did you mean", where the chip goes for every kind of card list, what
// pc98run keeps of the guest's files, and how run times read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "pc98run/chip_placement.h"
#include "pc98run/expansion_rom.h"
#include "pc98run/guest_files.h"
#include "pc98run/machine_setup.h"
#include "pc98run/near_miss.h"
#include "pc98run/options.h"
#include "pc98run/verdict.h"
#include "sim/dos.h"
#include "tests/e2e/rom_image.h"
#include "tests/support/files.h"

namespace {

using pc98run::parse_command_line;

TEST(CommandLine, hostile_words_are_errors_never_exceptions) {
    const std::string long_word(100000, 'x');
    const std::vector<std::vector<std::string>> cases = {
        {"--card", "10EC@E001:8139", "X.COM"},
        {"--card=@", "X.COM"},
        {"--card", ":@:", "X.COM"},
        {"--card", "10EC:8139@1:2", "X.COM"},
        {"--card", "10EC:8139@100000000", "X.COM"},
        {"--card", "-1:8139", "X.COM"},
        {"--fault", "stuck:", "X.COM"},
        {"--fault", "stuck:1:", "X.COM"},
        {"--fault", "stuck:::", "X.COM"},
        {"--fault", "stuck:20000:1:1", "X.COM"},
        {"--fault", "erases-without-effect:", "X.COM"},
        {"--keys", "\\", "X.COM"},
        {"--keys", "\\x", "X.COM"},
        {"--keys", "\\xG0", "X.COM"},
        {"--memory", "-1", "X.COM"},
        {"--wait-ns", "99999999999", "X.COM"},
        {"--chip-card", "18446744073709551616", "X.COM"},
        {"--disk-free", "", "X.COM"},
        {"--=x", "X.COM"},
        {"--" + long_word, "X.COM"},
        {"--chip", long_word, "X.COM"},
        {"--chip", std::string("27c") + std::string(1, '\0') + "256", "X.COM"},
        {"--no-card", "--chip-card", "1", "X.COM"},
        {"--", ""},
    };
    for (const std::vector<std::string>& words : cases) {
        SCOPED_TRACE(testing::PrintToString(words).substr(0, 200));
        pc98run::CommandLine line;
        EXPECT_NO_THROW(line = parse_command_line(words));
        EXPECT_NE(line.error, "");
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(CommandLine, chip_names_in_any_case_and_outputs_in_table_order) {
    const pc98run::CommandLine line = parse_command_line({"--stats", "s", "--chip", "AT29C512", "--stderr", "e",
                                                          "--trace=t", "--save-rom", "r", "--stdout", "o", "X.COM"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.options.chip, "at29c512");
    std::vector<std::string> outputs;
    for (const pc98run::NamedPath& p : pc98run::output_paths(line.options))
        outputs.push_back(std::string(p.option) + " " + p.path.string());
    EXPECT_EQ(outputs,
              (std::vector<std::string>{"--save-rom r", "--stdout o", "--stderr e", "--trace t", "--stats s"}));
}

TEST(NearMiss, names_a_slip_of_the_keyboard_and_nothing_further) {
    const std::vector<std::string> chips = {"none", "rom", "27c64", "27c256", "27c512", "at29c512", "sst39sf010a"};
    struct Case {
        const char* typed;
        std::optional<std::string> meant;
    };
    const std::vector<Case> cases = {
        {"27c265", "27c256"},          {"27C2566", "27c256"}, {"at29c51", "at29c512"},
        {"sst39sf010", "sst39sf010a"}, {"ROM", "rom"},        {"27c999", std::nullopt},
        {"x", std::nullopt},           {"", std::nullopt},    {"flash", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pc98run::near_miss(c.typed, chips), c.meant) << c.typed;
}

struct PlacementCase {
    const char* what;
    std::vector<std::string> words;  // options and the program
    std::optional<size_t> card;      // index into the cards
    pc98run::ChipPlacement::Why why;
};

TEST(ChipPlacement, follows_the_programs_own_search) {
    using Why = pc98run::ChipPlacement::Why;
    const std::string realtek = "10EC:8139@0000E001", accton = "1113:1211@0000D001";
    const std::vector<PlacementCase> cases = {
        {"default card", {"BRWPAGE.COM"}, 0, Why::search},
        {"Realtek first, Accton listed first", {"--card", accton, "--card", realtek, "BRWPAGE.COM"}, 1, Why::search},
        {"Accton first, Realtek listed first", {"--card", realtek, "--card", accton, "eprog256.com"}, 1, Why::search},
        {"Accton first, Accton only", {"--card", accton, "EPROG64.COM"}, 0, Why::search},
        {"Accton first, Realtek only", {"EPROG64.COM"}, 0, Why::search},
        {"another card before", {"--card", "8086:1229@0000C001", "--card", realtek, "EPDUMP64.COM"}, 1, Why::search},
        {"bits 4-7 of BAR0 set", {"--card", "1113:1211@0000D011", "--card", realtek, "EPROG64.COM"}, 1, Why::search},
        {"a memory BAR", {"--card", "1113:1211@D0000000", "--card", realtek, "EPROG64.COM"}, 1, Why::search},
        {"a base the programs cut to 0",
         {"--card", "1113:1211@00010001", "--card", realtek, "EPROG64.COM"},
         1,
         Why::search},
        {"only the first of a pair counts",
         {"--card", "10EC:8139@0000E0F1", "--card", "10EC:8139@0000E101", "--card", accton, "BRW1000.COM"},
         2,
         Why::search},
        {"nothing usable",
         {"--card", "10EC:8139@0000E0F1", "--card", "10EC:8139@0000E101", "BRW1000.COM"},
         0,
         Why::no_usable_card},
        {"unknown program: Realtek first", {"--card", accton, "--card", realtek, "FLASH.COM"}, 1, Why::unknown_search},
        {"asked", {"--card", accton, "--card", realtek, "--chip-card", "1", "BRWPAGE.COM"}, 0, Why::asked},
        {"no socket", {"--card", "8086:1229@0000C001", "BRWPAGE.COM"}, std::nullopt, Why::no_socket},
        {"no card", {"--no-card", "BRWPAGE.COM"}, std::nullopt, Why::no_socket},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const pc98run::CommandLine line = parse_command_line(c.words);
        ASSERT_EQ(line.error, "");
        const pc98run::ChipPlacement placement = pc98run::place_chip(line.options);
        EXPECT_EQ(placement.card, c.card);
        EXPECT_EQ(placement.why, c.why);
    }
}

TEST(ChipPlacement, the_chip_is_in_the_chosen_socket_and_the_others_are_empty) {
    pc98run::CommandLine line = parse_command_line({"--card", "10EC:8139@0000E001", "--card", "8086:1229@0000C001",
                                                    "--card", "1113:1211@0000D001", "EPROG64.COM"});
    ASSERT_EQ(line.error, "");
    const testing_support::TempFolder drive;
    line.options.drive = drive.path();
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    ASSERT_EQ(machine->card_count(), 2u);  // the 8086 card has no socket
    EXPECT_EQ(machine->card_socket(0).chip().name(), "none");
    EXPECT_EQ(machine->card_socket(1).chip().name(), "27c64");
    EXPECT_EQ(&pc98run::chip_socket(*machine, line.options), &machine->card_socket(1));
}

TEST(GuestFiles, keep_the_first_file_of_each_kind_bounded_at_the_sockets_reach) {
    sim::MachineConfig config;
    const testing_support::TempFolder drive;
    config.drive = drive.path();
    {
        sim::Machine machine(config);
        pc98run::GuestFiles files;
        files.attach(machine.dos());
        sim::Dos& dos = machine.dos();
        const uint16_t out = dos.create("OUT.BIN").value;
        dos.write_bytes(out, "abc");
        uint32_t position = 0;
        dos.seek(out, 0, 0x30000, &position);  // past what a chip holds: counted, not kept
        dos.write_bytes(out, "z");
        dos.close(out);
        const uint16_t again = dos.create("SECOND.BIN").value;  // the same handle, another file
        EXPECT_EQ(again, out);
        dos.write_bytes(again, "other");
        const uint16_t in = dos.open("OUT.BIN", 0).value;
        std::string read;
        dos.read_bytes(in, read, 2);

        ASSERT_TRUE(files.created());
        EXPECT_EQ(files.created()->name, "OUT.BIN");
        EXPECT_EQ(files.created()->extent, 0x30001u);
        EXPECT_EQ(files.created()->bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
        ASSERT_TRUE(files.opened());
        EXPECT_EQ(files.opened()->size_when_opened, 0x30001u);
        EXPECT_EQ(files.opened()->extent, 2u);
        EXPECT_EQ(files.data_file(), &*files.created());
    }
}

TEST(Verdict, keys_are_counted_as_a_person_counts_them) {
    EXPECT_EQ(pc98run::ordinal(1), "first");
    EXPECT_EQ(pc98run::ordinal(9), "ninth");
    EXPECT_EQ(pc98run::ordinal(11), "11th");
    EXPECT_EQ(pc98run::ordinal(22), "22nd");
    EXPECT_EQ(pc98run::ordinal(103), "103rd");
    EXPECT_EQ(pc98run::ordinal(112), "112th");
}

TEST(Verdict, run_times_read_as_a_person_says_them) {
    constexpr uint64_t ms = 1'000'000;
    EXPECT_EQ(pc98run::duration_text(0), "under 0.1 s");
    EXPECT_EQ(pc98run::duration_text(400 * ms), "about 0.4 s");
    EXPECT_EQ(pc98run::duration_text(44'632 * ms), "about 45 s");
    EXPECT_EQ(pc98run::duration_text(119'400 * ms), "about 119 s");
    EXPECT_EQ(pc98run::duration_text(200'000 * ms), "about 3 min 20 s");
}

}  // namespace

// The expansion-ROM check on images built here from a few bytes: a header,
// a PCIR, a checksum byte. Each case: the findings' levels and how each
// begins.
namespace {

struct Case {
    const char* what;
    rom_image::Image image;
    uint64_t chip_bytes;
    std::vector<std::pair<bool, std::string>> findings;  // warning?, how it begins
};

TEST(ExpansionRom, says_what_an_image_is_and_warns_of_what_a_bios_would_not_run) {
    const std::string rom = "ROM.BIN is a PC expansion ROM ";
    const std::string pcir = "its PCI data: for ";
    const std::string malformed = "its PCI data structure (the pointer at 18h says ";
    const std::vector<Case> cases = {
        {"this card's network ROM",
         {},
         0x10000,
         {{false, rom + "of 4 blocks (2048 bytes), the file's length; its checksum is right"},
          {false, pcir + "10EC:8139, class 020000h (network controller), code type 00h (x86 BIOS code): a ROM for "
                         "the card whose socket holds the chip"}}},
        {"a broken checksum",
         {.checksum_off = 1},
         0x10000,
         {{true, rom + "of 4 blocks (2048 bytes), the file's length; its bytes add up to 01h, not 00h"},
          {false, pcir}}},
        {"the other card's network ROM",
         {.vendor = 0x1113, .device = 0x1211},
         0x10000,
         {{false, rom},
          {true, pcir + "1113:1211, class 020000h (network controller), code type 00h (x86 BIOS code): "
                        "the network ROM of another card"}}},
        {"another device's ROM",
         {.vendor = 0x9005, .device = 0x0010, .base_class = 0x01},
         0x10000,
         {{false, rom}, {false, pcir + "9005:0010, class 010000h (mass storage controller)"}}},
        {"a size field larger than the file",
         {.size = 0x600},
         0x10000,
         {{true, rom + "whose size field says 4 blocks (2048 bytes), more than the file's 1536"}, {false, pcir}}},
        {"an image larger than the chip",
         {.size = 0x4000, .blocks = 32},
         0x2000,
         {{false, rom + "of 32 blocks (16384 bytes)"},
          {true, "its 32 blocks (16384 bytes) are more than the 27c64's 8192 bytes"},
          {false, pcir}}},
        {"a file longer than its image",
         {.size = 0x1000},
         0x10000,
         {{false, rom + "of 4 blocks (2048 bytes), of the file's 4096"}, {false, pcir}}},
        {"no PCIR", {.pcir_at = 0}, 0x10000, {{false, rom}, {false, "it has no PCI data structure"}}},
        {"a PCIR pointer past the image",
         {.pcir_at = 0x7F0},
         0x10000,
         {{false, rom}, {true, malformed + "07F0h) lies past the image's end"}}},
        {"a bad signature",
         {.signature = "PCIX"},
         0x10000,
         {{false, rom}, {true, malformed + "0040h) does not start with \"PCIR\""}}},
        {"a PCIR too short",
         {.pcir_length = 8},
         0x10000,
         {{false, rom}, {true, malformed + "0040h) gives its length as 8 bytes"}}},
        {"a size field of 0", {.blocks = 0}, 0x10000, {{true, rom + "(it starts 55h AAh) whose size field is 0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = rom_image::build(c.image);
        const std::vector<pc98run::RomFinding> findings =
            pc98run::check_expansion_rom("ROM.BIN", bytes, bytes.size(), {"27c64", c.chip_bytes, 0x10EC8139});
        std::string all;
        for (const pc98run::RomFinding& f : findings) all += std::string("\n  ") + (f.warning ? "W " : "N ") + f.text;
        ASSERT_EQ(findings.size(), c.findings.size()) << all;
        for (size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].warning, c.findings[i].first) << i << all;
            EXPECT_TRUE(findings[i].text.starts_with(c.findings[i].second)) << i << all;
        }
    }
}

TEST(ExpansionRom, other_files_and_a_bare_signature) {
    const pc98run::RomSetting setting{"27c64", 0x2000, 0x10EC8139};
    EXPECT_TRUE(pc98run::check_expansion_rom("A.BIN", {}, 0, setting).empty());
    EXPECT_TRUE(pc98run::check_expansion_rom("A.BIN", {0x55}, 1, setting).empty());
    EXPECT_TRUE(pc98run::check_expansion_rom("A.BIN", {0xAA, 0x55, 4}, 3, setting).empty());
    const std::vector<pc98run::RomFinding> bare = pc98run::check_expansion_rom("A.BIN", {0x55, 0xAA}, 2, setting);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].warning);
    EXPECT_TRUE(bare[0].text.starts_with("A.BIN starts 55h AAh as a PC expansion ROM, but holds only 2 bytes"))
        << bare[0].text;
}

}  // namespace
