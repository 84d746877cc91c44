// Dry runs as a PC-98 owner makes them: one of the nine .COM files under
// pc98run with an image or an output name, each run judged by pc98run's
// own lines (warnings and notes before harm, chip warnings, the verdict)
// and its exit code. The verdict must agree with what the program reported
// in every way a run ends, and no run takes more than a screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/broken_run.h"
#include "tests/e2e/pc98run_fixture.h"
#include "tests/e2e/rom_image.h"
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

// A PC expansion ROM of `size` bytes (a whole number of 512-byte blocks),
// its PCIR at 40h.
std::string expansion_rom(size_t size, uint16_t vendor, uint16_t device, uint8_t base_class, uint8_t checksum_off = 0) {
    const std::vector<uint8_t> rom = rom_image::build({.size = size,
                                                       .blocks = static_cast<uint8_t>(size / 512),
                                                       .vendor = vendor,
                                                       .device = device,
                                                       .base_class = base_class,
                                                       .checksum_off = checksum_off});
    return std::string(rom.begin(), rom.end());
}

// A guest pc98run does not know that faults at once: an invalid opcode.
const std::string faulting_guest = "\x0F\x0B";

struct DryRun {
    const char* name;
    const char* program;                       // in the build's dos folder, or FLASH.COM / FAULT.COM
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
const char* const unchanged = ": the chip is unchanged";

const std::string eprog64_default = "chip 27c64 (the default for eprog-64) in the socket of card ";
const std::string epdump64_default = "chip 27c64 (the default for epdump-64) in the socket of card ";
const std::string blank_vs_zeros = "the chip does not hold ROM.BIN: 256 of its 256 bytes differ, from 0000h to 00FFh";
const std::string first_ff_00 = "first differences (address: chip, file): 0000h: FF, 00; 0001h: FF, 00;";
const std::string rom_note = "note: ROM.BIN is a PC expansion ROM of 16 blocks (8192 bytes), the file's length; ";
const std::string pci_data = "its PCI data: for ";
const std::string stopped_first = "the program stopped at its first key by ESC (exit 1): the chip is unchanged";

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
      "the program stopped at its first key by ESC (exit 1): the chip is unchanged", time_line, no_warnings}},

    // What the programs do by design on the 128 KiB chips they are made
    // for is a note: nothing is programmed in the upper 64 KiB, which the
    // flash programmers' chip erase clears with the rest.
    {"bootrw_byte_on_its_default_chip",
     "BRWBYTE.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r\r",
     0,
     {"note: bootrw-byte programs 0000h-FFFFh of the sst39sf010a's 131072 bytes, as it is made to: 10000h-1FFFFh is "
      "erased with the rest (FFh)",
      "chip sst39sf010a (the default for bootrw-byte)", "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)",
      time_line, no_warnings}},
    {"bootrw_1000_on_its_default_chip",
     "BRW1000.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     0,
     {"note: bootrw-1000 programs 0000h-FFFFh of the 27c1000's 131072 bytes, as it is made to: 10000h-1FFFFh is left "
      "as it is",
      "chip 27c1000 (the default for bootrw-1000)", "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)",
      time_line, no_warnings}},
    {"bootrw_page_on_the_at29c010a",
     "BRWPAGE.COM",
     {"--chip", "at29c010a", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r\r",
     0,
     {"note: bootrw-page programs 0000h-FFFFh of the at29c010a's 131072 bytes, as it is made to", "chip at29c010a",
      "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)", time_line, no_warnings}},
    {"the_erase_clears_what_the_upper_half_held",
     "BRWPAGE.COM",
     {"--chip", "at29c010a", "--rom", "drive/START.BIN", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}, {"START.BIN", pattern(0x20000)}},
     "\r\r\r",
     0,
     {"note: bootrw-page programs 0000h-FFFFh of the at29c010a's 131072 bytes, as it is made to: 10000h-1FFFFh is "
      "erased with the rest (FFh)",
      "chip at29c010a", "the chip holds ROM.BIN byte for byte (256 bytes from 0000h)",
      "the run also changed 65280 of the chip's bytes at 10000h-1FFFFh, beyond what bootrw-page programs: its chip "
      "erase clears the whole chip",
      time_line, no_warnings}},
    {"a_chip_larger_than_a_reader_reads",
     "EPDUMP64.COM",
     {"--chip", "27c128", "OUT.BIN"},
     {},
     "\r",
     0,
     {"note: epdump-64 reads 0000h-1FFFh of the 27c128's 16384 bytes, as it is made to: 2000h-3FFFh is not copied",
      "chip 27c128 (--chip) in the socket of card 1", "OUT.BIN holds the chip byte for byte (8192 bytes from 0000h)",
      time_line, no_warnings}},

    // The verdict agrees with the program: its read-back, its errors, its stops.
    {"eprog256_on_a_27c64_whose_read_back_cannot_see_the_chip",
     "EPROG256.COM",
     {"--chip", "27c64", "IMG8K.BIN"},
     {{"IMG8K.BIN", pattern(0x2000)}},
     "\r\r",
     2,
     {"warning: the socket holds a 27c64, which eprog-256 is not made for (it is made for the 27c256)",
      "chip 27c64 (--chip)", "the chip holds IMG8K.BIN byte for byte (8192 bytes from 0000h)",
      "the program's read-back listed differences (exit 2), while the chip holds IMG8K.BIN: its reads through this "
      "wiring cannot see what was written; the 27c64 is not a chip eprog-256 is made for",
      time_line, no_warnings}},
    {"a_reader_on_a_full_disk",
     "EPDMP256.COM",
     {"--disk-free", "1000", "FULL.BIN"},
     {},
     "\r",
     255,
     {"chip 27c256 (the default for epdump-256)",
      "the program ended on an error (exit 255, its message above): FULL.BIN holds only the first 1000 of the chip's "
      "32768 bytes, as the chip has them",
      time_line, no_warnings}},
    {"esc_at_the_first_key",
     "BRWPAGE.COM",
     {"--rom", "drive/START.BIN", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}, {"START.BIN", pattern(0x10000)}},
     "\x1b",
     1,
     {"chip at29c512", stopped_first, time_line, no_warnings}},
    {"esc_at_the_second_key",
     "BRWPAGE.COM",
     {"--rom", "drive/START.BIN", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}, {"START.BIN", pattern(0x10000)}},
     "\r\x1b",
     1,
     {"chip at29c512", "the program stopped at its second key by ESC (exit 1): the chip is unchanged", time_line,
      no_warnings}},
    {"esc_at_the_third_key_after_the_erase",
     "BRWPAGE.COM",
     {"--rom", "drive/START.BIN", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}, {"START.BIN", pattern(0x10000)}},
     "\r\r\x1b",
     1,
     {"chip at29c512", "the program stopped at its third key by ESC (exit 1): the chip is erased (all FFh)", time_line,
      no_warnings}},
    {"keys_that_run_out_break_the_run_off_with_70",
     "BRWPAGE.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r",
     sim::broken_run_exit_code,
     {"no key left for the program (--keys ran out and standard input is no terminal)", "chip at29c512",
      "the run broke off at the program's second key, for want of a key: the chip is unchanged", time_line,
      no_warnings}},
    {"a_file_over_64_kib_is_refused_not_wrapped",
     "BRWPAGE.COM",
     {"BIG.BIN"},
     {{"BIG.BIN", pattern(0x10001)}},
     "\r\r\r",
     255,
     {"warning: BIG.BIN holds 65537 bytes, more than the 65536 bootrw-page takes: it refuses the file (exit 255) and "
      "programs nothing",
      "chip at29c512",
      "the program refused BIG.BIN, 65537 bytes, more than the 65536 it takes (exit 255): the chip is unchanged",
      time_line, no_warnings}},
    {"an_empty_file_is_refused",
     "BRWPAGE.COM",
     {"EMPTY.BIN"},
     {{"EMPTY.BIN", ""}},
     "\r\r\r",
     255,
     {"warning: EMPTY.BIN is empty: bootrw-page refuses an empty file (exit 255)", "chip at29c512",
      "the program refused EMPTY.BIN, which is empty (exit 255): the chip is unchanged", time_line, no_warnings}},
    {"a_file_not_in_the_drive_folder",
     "EPROG64.COM",
     {"ROM.BIN"},
     {},
     "\r\r",
     255,
     {eprog64_default + "1",
      "the program ended on an error before it read a data file (exit 255, its message above); drive A: was the host "
      "folder /",
      time_line, no_warnings}},

    // Boot-ROM images, checked as such before the first key.
    {"a_network_boot_rom_larger_than_the_program_takes",
     "BRWPAGE.COM",
     {"--chip", "at29c010a", "PXE.ROM"},
     {{"PXE.ROM", expansion_rom(75776, 0x10EC, 0x8139, 0x02)}},
     "\r\r\r",
     255,
     {"warning: PXE.ROM holds 75776 bytes, more than the 65536 bootrw-page takes: it refuses the file",
      "note: PXE.ROM is a PC expansion ROM of 148 blocks (75776 bytes), the file's length; its checksum is right",
      "note: its PCI data: for 10EC:8139, class 020000h (network controller), code type 00h (x86 BIOS code): a ROM "
      "for the card whose socket holds the chip",
      "note: bootrw-page programs 0000h-FFFFh of the at29c010a's 131072 bytes", "chip at29c010a",
      "the program refused PXE.ROM, 75776 bytes, more than the 65536 it takes (exit 255): the chip is unchanged",
      time_line, no_warnings}},
    {"a_boot_rom_for_this_card",
     "EPROG64.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", expansion_rom(0x2000, 0x10EC, 0x8139, 0x02)}},
     "\x1b",
     1,
     {rom_note + "its checksum is right (its bytes add up to 00h)",
      "note: its PCI data: for 10EC:8139, class 020000h (network controller), code type 00h (x86 BIOS code): a ROM "
      "for the card whose socket holds the chip",
      eprog64_default, stopped_first, time_line, no_warnings}},
    {"a_boot_rom_with_a_broken_checksum",
     "EPROG64.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", expansion_rom(0x2000, 0x10EC, 0x8139, 0x02, 0x5A)}},
     "\x1b",
     1,
     {"warning: ROM.BIN is a PC expansion ROM of 16 blocks (8192 bytes), the file's length; its bytes add up to 5Ah, "
      "not 00h: a BIOS skips an image whose checksum is wrong",
      "note: " + pci_data, eprog64_default, stopped_first, time_line, no_warnings}},
    {"a_boot_rom_for_the_other_card",
     "EPROG64.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", expansion_rom(0x2000, 0x1113, 0x1211, 0x02)}},
     "\x1b",
     1,
     {rom_note,
      "warning: its PCI data: for 1113:1211, class 020000h (network controller), code type 00h (x86 BIOS code): the "
      "network ROM of another card; a BIOS would not run it on the 10EC:8139 whose socket holds the chip",
      eprog64_default, stopped_first, time_line, no_warnings}},
    {"a_rom_of_another_kind_of_device_is_a_note",
     "EPROG64.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", expansion_rom(0x2000, 0x1000, 0x0001, 0x01)}},
     "\x1b",
     1,
     {rom_note,
      "note: its PCI data: for 1000:0001, class 010000h (mass storage controller), code type 00h (x86 BIOS code): "
      "the ROM of another device; the 10EC:8139 is only its socket",
      eprog64_default, stopped_first, time_line, no_warnings}},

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
      "the program ended on an error (exit 255, its message above): nothing was copied; the chip is unchanged",
      time_line, no_warnings}},
    {"chip_card_puts_the_chip_where_asked",
     "EPROG64.COM",
     {"--card", "1113:1211@0000D001", "--card", "10EC:8139@0000E001", "--chip-card", "2", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     {eprog64_default + "2, 10EC:8139 at I/O E000h (--chip-card)", blank_vs_zeros, first_ff_00, all_ff, time_line,
      no_warnings}},

    // Chips the program is not for.
    {"a_chip_the_program_is_not_made_for",
     "EPROG256.COM",
     {"--chip", "27C512", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\x1b",
     1,
     {"warning: the socket holds a 27c512, which eprog-256 is not made for (it is made for the 27c256)",
      "chip 27c512 (--chip) in the socket of card 1", stopped_first, time_line, no_warnings}},
    {"an_empty_socket",
     "EPROG64.COM",
     {"--chip", "none", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     {"warning: the socket is empty, which eprog-64 is not made for (it is made for the 27c64 or 27c128)",
      "chip none (--chip)",
      "the chip does not hold ROM.BIN: 256 of its 256 bytes differ, all at 0000h and above, past the chip's end",
      first_ff_00, all_ff, time_line, no_warnings}},

    // Programs pc98run does not know: judged only once they write to the chip.
    {"a_renamed_program_is_told_when_it_writes_to_the_chip",
     "FLASH.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r\r",
     2,
     {"warning: pc98run does not know FLASH.COM (it is none of the nine programs by its name), and it writes to the "
      "chip in the socket: pc98run's fallback chip, rom; give --chip for the chip you mean",
      "chip rom (pc98run's fallback: it does not know FLASH.COM) in the socket of card 1, 10EC:8139 at I/O E000h "
      "(where a Realtek-first card search settles)",
      blank_vs_zeros, first_ff_00, all_ff, time_line, no_warnings}},
    {"an_unknown_program_that_breaks_off_ends_on_its_break_off_line",
     "FLASH.COM",
     {"ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r",
     sim::broken_run_exit_code,
     {"warning: pc98run does not know FLASH.COM", "no key left for the program"}},
    {"the_self_test_gets_no_word", "DOSTEST.COM", {"X"}, {}, "", 0, {}},
    {"a_faulting_guest_gets_its_break_off_line_alone",
     "FAULT.COM",
     {"X"},
     {},
     "",
     sim::broken_run_exit_code,
     {"invalid opcode at "}},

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
     {"note: epdump-512 reads 0000h-FFFFh of the sst39sf010a's 131072 bytes, as it is made to: 10000h-1FFFFh is not "
      "copied",
      "chip sst39sf010a (--chip) in the socket of card 1",
      "ORIGINAL.BIN holds the chip byte for byte (65536 bytes from 0000h)", time_line, no_warnings}},

    // Faults, timing the chip refuses, and one screen for each.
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
    {"a_pulse_too_short_is_one_line_with_its_count",
     "EPROG64.COM",
     {"--wait-ns", "32", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     {"warning: short-pulse 256 times: worst programming pulse 70 us, needs at least 95 us, at byte 0000h",
      eprog64_default + "1", blank_vs_zeros, first_ff_00, all_ff,
      "on a PC-98 the run takes under 0.1 s (by the virtual clock, the wait port at 32 ns",
      "chip warnings: 256 short-pulse"}},
    {"two_kinds_of_timing_fault_are_two_lines",
     "EPROG256.COM",
     {"--wait-ns", "10", "ROM.BIN"},
     {{"ROM.BIN", zeros_256}},
     "\r\r",
     2,
     {"warning: tACC ", "warning: short-pulse 256 times: worst programming pulse 22 us, needs at least 95 us",
      "chip 27c256", blank_vs_zeros, first_ff_00, all_ff, time_line, "chip warnings: "}},

    // Small things users hit.
    {"keys_given_a_program_name",
     "BRWPAGE.COM",
     {"--keys", "BRWPAGE.COM", "BOOTROM.BIN"},
     {},
     "",
     64,
     {"the value of --keys, BRWPAGE.COM, looks like a program: give the keys first"}},
    {"two_host_files_that_are_one_name_on_dos",
     "EPROG64.COM",
     {"BOOTROM.BIN"},
     {{"BOOTROM.BIN", zeros_256}, {"bootrom.bin", pattern(0x100)}},
     "\x1b",
     1,
     {"note: the drive folder holds BOOTROM.BIN and bootrom.bin, one name on DOS: the program's BOOTROM.BIN is the "
      "host file BOOTROM.BIN",
      eprog64_default, stopped_first, time_line, no_warnings}},
    {"quiet_drops_the_verdict", "EPROG64.COM", {"--quiet", "ROM.BIN"}, {{"ROM.BIN", zeros_256}}, "\r\r", 0, {}},
};

// A screen of a PC-98 or a terminal.
constexpr size_t screen_lines = 25;

void PrintTo(const DryRun& d, std::ostream* os) { *os << d.name; }

class DryRunOf : public e2e::Pc98run, public testing::WithParamInterface<DryRun> {};

TEST_P(DryRunOf, ends_with_its_exit_code_and_pc98runs_lines) {
    const DryRun& d = GetParam();
    for (const auto& [name, bytes] : d.files) put("drive/" + name, bytes);
    std::string program = com(d.program);
    if (d.program == std::string("FLASH.COM")) {
        std::filesystem::copy_file(com("BRWPAGE.COM"), file("FLASH.COM"));
        program = file("FLASH.COM").string();
    } else if (d.program == std::string("FAULT.COM")) {
        program = put("FAULT.COM", faulting_guest);
    }
    std::vector<std::string> args = {"--keys", d.keys};
    if (*d.keys == '\0') args.clear();
    args.insert(args.end(), d.words.begin(), d.words.end() - 1);
    args.push_back(program);
    args.push_back(d.words.back());
    const e2e::Spawned r = run(args);
    EXPECT_EQ(r.exit_code, d.exit_code);
    const std::vector<std::string> lines = own_lines(r.err);
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    EXPECT_LE(lines.size(), screen_lines) << all;
    ASSERT_EQ(lines.size(), d.lines.size()) << all;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(d.lines[i])) << "line " << i << all;
}

INSTANTIATE_TEST_SUITE_P(Table, DryRunOf, testing::ValuesIn(dry_runs),
                         [](const testing::TestParamInfo<DryRun>& info) { return std::string(info.param.name); });

// --check-rom: the same findings without a run, and an exit code of its own.
class CheckRom : public e2e::Pc98run {};

TEST_F(CheckRom, exits_0_for_a_sound_image_and_65_for_one_with_problems) {
    struct Case {
        const char* file;
        std::string bytes;
        std::vector<std::string> options;
        int exit_code;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"PXE.ROM",
         expansion_rom(75776, 0x10EC, 0x8139, 0x02),
         {"--chip", "at29c010a"},
         0,
         {"note: PXE.ROM is a PC expansion ROM of 148 blocks (75776 bytes), the file's length; its checksum is right",
          "note: its PCI data: for 10EC:8139, class 020000h (network controller)"}},
        {"PXE.ROM",
         expansion_rom(75776, 0x10EC, 0x8139, 0x02),
         {"--chip", "at29c512"},
         65,
         {"note: PXE.ROM is a PC expansion ROM of 148 blocks",
          "warning: its 148 blocks (75776 bytes) are more than the at29c512's 65536 bytes", "note: its PCI data"}},
        {"ACCTON.ROM",
         expansion_rom(0x2000, 0x1113, 0x1211, 0x02),
         {},
         65,
         {"note: ACCTON.ROM is a PC expansion ROM", "warning: its PCI data: for 1113:1211"}},
        {"ACCTON.ROM",
         expansion_rom(0x2000, 0x1113, 0x1211, 0x02),
         {"--card", "1113:1211"},
         0,
         {"note: ACCTON.ROM is a PC expansion ROM", "note: its PCI data: for 1113:1211"}},
        {"PLAIN.BIN", zeros_256, {}, 65, {"warning: PLAIN.BIN is no PC expansion ROM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back("--check-rom");
        args.push_back(put(c.file, c.bytes));
        const e2e::Spawned r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        const std::vector<std::string> lines = own_lines(r.err);
        ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << lines[i];
    }
    EXPECT_EQ(run({"--check-rom", file("MISSING.ROM").string()}).exit_code, 66);
}

// The catalog's search orders and reaches are the programs' own, and a
// default run of each of the nine on its default chip ends with no
// warning: each, with both cards present, names in its verdict the card
// whose I/O base it printed; a programmer's chip holds its image and a
// reader's file is as long as the catalog says.
class EachProgram : public e2e::Pc98run, public testing::WithParamInterface<variants::ProgramInfo> {};

TEST_P(EachProgram, runs_on_its_default_chip_without_a_warning_in_the_card_the_verdict_names) {
    const variants::ProgramInfo& p = GetParam();
    put("drive/ROM.BIN", zeros_256);
    const char* keys = p.reads_chip ? "\r" : p.kind == variants::ProgramKind::flash ? "\r\r\r" : "\r\r";
    const e2e::Spawned r = run({"--card", "10EC:8139@0000E001", "--card", "1113:1211@0000D001", "--keys", keys,
                                com(p.com_name), p.reads_chip ? "OUT.BIN" : "ROM.BIN"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const bool accton = p.search_order == SearchOrder::accton_first;
    EXPECT_NE(r.err.find(accton ? "I/O base =[ D000h ]" : "I/O base =[ E000h ]"), std::string::npos) << r.err;
    const std::vector<std::string> lines = own_lines(r.err);
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("warning:")) << line;
    const auto placement =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("chip "); });
    ASSERT_NE(placement, lines.end()) << r.err;
    const std::string card = accton ? "card 2, 1113:1211 at I/O D000h" : "card 1, 10EC:8139 at I/O E000h";
    EXPECT_NE(placement->find(card), std::string::npos) << *placement;
    ASSERT_LT(placement + 1, lines.end()) << r.err;
    EXPECT_TRUE(placement[1].starts_with(p.reads_chip ? "OUT.BIN holds the chip byte for byte"
                                                      : "the chip holds ROM.BIN byte for byte"))
        << placement[1];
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
    const char* wiring;  // --card 10EC:8139,<wiring>
    int exit_code;
    const char* printed;  // in the guest's output (UTF-8)
    const char* verdict;  // one of pc98run's own lines begins so
};

const char* const empty_28 = "the socket is empty, which ";
const char* const ended_unchanged =
    "the program ended on an error (exit 255, its message above): the chip is unchanged";
const OnWiring on_wirings[] = {
    {"BRWPAGE.COM", "28-pin", 2, "Flash ROM ID = FFFF", empty_28},
    {"BRWBYTE.COM", "28-pin", 2, "Flash ROM ID = FFFF", empty_28},
    {"EPDUMP64.COM", "28-pin", 0, "完了です.", empty_28},
    {"EPDMP128.COM", "28-pin", 0, "完了です.", empty_28},
    {"EPDMP256.COM", "28-pin", 0, "完了です.", "OUT.BIN does not hold the chip"},
    {"EPDMP512.COM", "28-pin", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPROG64.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF", empty_28},
    {"EPROG256.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF", "the chip does not hold ROM.BIN"},
    {"BRW1000.COM", "28-pin", 2, "データ不一致がありました. addr=0000, ROM data=FF", empty_28},
    // The ID command never reaches the chip: the ID line shows its bytes
    // at 0001h and 0000h, and the erase never comes through: the program
    // gives up, the chip as it was.
    {"BRWPAGE.COM", "no-we", 255, "Flash ROM ID = 0700", ended_unchanged},
    {"BRWBYTE.COM", "no-we", 255, "Flash ROM ID = 0700", ended_unchanged},
    {"EPDUMP64.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP128.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP256.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPDMP512.COM", "no-we", 0, "完了です.", "OUT.BIN holds the chip byte for byte"},
    {"EPROG64.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF", "the chip does not hold ROM.BIN"},
    {"EPROG256.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF", "the chip does not hold ROM.BIN"},
    {"BRW1000.COM", "no-we", 2, "データ不一致がありました. addr=0000, ROM data=FF", "the chip does not hold ROM.BIN"},
};

void PrintTo(const OnWiring& w, std::ostream* os) { *os << w.program << " " << w.wiring; }

class OnCardWiring : public e2e::Pc98run, public testing::WithParamInterface<OnWiring> {};

TEST_P(OnCardWiring, prints_what_the_card_lets_it_and_the_verdict_names_the_wiring) {
    const OnWiring& w = GetParam();
    const std::string wiring = w.wiring;
    const variants::ProgramInfo* program = variants::program_by_com_name(w.program);
    ASSERT_NE(program, nullptr);
    const bool reader = program->reads_chip;
    const bool flash = program->kind == variants::ProgramKind::flash;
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
    const std::string named =
        wiring == "28-pin" ? "the 28-pin socket has no WE# and no A16" : "the socket's WE# is tied inactive";
    const auto placement =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("chip "); });
    ASSERT_NE(placement, lines.end()) << r.err;
    EXPECT_TRUE(placement->ends_with(named)) << *placement;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with(w.verdict) || l.starts_with(std::string("warning: ") + w.verdict);
    })) << r.err;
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
