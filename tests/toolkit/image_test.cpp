// The image buffer: loading the data file, the head displays, verifying.
#include "toolkit/image.h"

#include "sim/dos.h"
#include "toolkit/files.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_tests {
namespace {

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

int load_and_dump() {
    load_rom_file();
    // The image as loaded, for the test to compare.
    for (uint32_t i = 0; i < program_state.file_size; ++i) {
        char byte[2] = {static_cast<char>(far_read8(program_state.image, static_cast<uint16_t>(i))), 0};
        dos_write_near(dos_standard_output, byte, 1);
    }
    return program_state.rom_size == program_state.file_size ? 0 : 1;
}

std::vector<uint16_t> reads_of(HostRig& rig) {
    std::vector<uint16_t> counts;
    for (const sim::DosCall& call : rig.machine().dos().calls()) {
        if (call.function == sim::dos_read_file_or_device && call.handle >= sim::Dos::first_file_handle)
            counts.push_back(call.count);
    }
    return counts;
}

TEST(Image, files_up_to_64k_load_in_at_most_two_reads_of_32k) {
    struct Case {
        size_t size;
        std::vector<uint16_t> reads;
    };
    for (const Case& c : {Case{1, {1}}, Case{32768, {32768}}, Case{32769, {32768, 1}}, Case{65536, {32768, 32768}}}) {
        HostRig rig;
        rig.put_file("ROM.BIN", pattern(c.size));
        ASSERT_EQ(run_toolkit(rig, english_variant, load_and_dump, {"ROM.BIN"}).exit_code, 0) << c.size;
        EXPECT_EQ(rig.out(), pattern(c.size)) << c.size;
        EXPECT_EQ(reads_of(rig), c.reads) << c.size;
        EXPECT_EQ(rig.err(), std::string("ROM data filename = \"ROM.BIN\" .   Data filesize = ") +
                                 std::to_string(c.size) + " bytes. \r\n")
            << c.size;
    }
}

TEST(Image, an_empty_file_and_one_over_64k_are_refused_and_left_alone) {
    struct Case {
        size_t size;
        std::string err;
    };
    for (const Case& c : {Case{0,
                               "ROM data filename = \"ROM.BIN\" .   Data filesize = 0 bytes. \r\n"
                               "Data file is empty, nothing to write.  Abnormaly terminated.\r\n"},
                          Case{65537, "File size too large.   Abnormaly terminated.\r\n"}}) {
        HostRig rig;
        rig.put_file("ROM.BIN", pattern(c.size));
        EXPECT_EQ(run_toolkit(rig, english_variant, load_and_dump, {"ROM.BIN"}).exit_code, 255) << c.size;
        EXPECT_EQ(rig.err(), c.err) << c.size;
        EXPECT_EQ(rig.out(), "") << c.size;
        EXPECT_EQ(rig.read_file("ROM.BIN"), pattern(c.size)) << c.size;
    }
}

TEST(Image, no_memory_for_the_image_aborts) {
    TestMachine machine;
    machine.memory_kib = 96;
    HostRig rig(machine);
    rig.put_file("ROM.BIN", pattern(65536));
    EXPECT_EQ(run_toolkit(rig, japanese_variant, load_and_dump, {"ROM.BIN"}).exit_code, 255);
    EXPECT_EQ(rig.out(),
              to_cp932("DOSメインメモリの空きが不足しています. 続行できません.  \x1b[7;5m異常終了\x1b[m\r\n"));
}

TEST(Image, the_empty_name_texts_of_both_sets) {
    {
        HostRig rig;
        rig.input("\r\n");
        EXPECT_EQ(run_toolkit(rig, english_variant, load_and_dump).exit_code, 255);
        EXPECT_NE(rig.err().find("Enter ROM data filename==>No valid filename.  Abnormaly terminated.\r\n"),
                  std::string::npos);
    }
    {
        HostRig rig;
        EXPECT_EQ(run_toolkit(rig, japanese_variant, load_and_dump).exit_code, 255);
        EXPECT_NE(rig.err().find(to_cp932("ROMデータファイル名==> ")), std::string::npos);
        EXPECT_EQ(rig.out(), to_cp932("ファイルのオープンで失敗しました.\r\n \x1b[7;5m異常終了\x1b[m\r\n"));
    }
}

int load_and_show_head() {
    load_rom_file();
    show_file_head();
    return 0;
}

TEST(Image, the_file_head_shows_128_positions_and_marks_those_past_the_end) {
    HostRig rig;
    rig.put_file("S.BIN", std::string("\x01\x02\xAB", 3));
    EXPECT_EQ(run_toolkit(rig, english_variant, load_and_show_head, {"S.BIN"}).exit_code, 0);
    std::string err = rig.err();
    std::string caption = to_cp932("\r\n[ 確認：ファイルデータ 先頭128バイトを表示 ]");
    size_t at = err.find(caption);
    ASSERT_NE(at, std::string::npos);
    std::string rest = err.substr(at + caption.size());
    std::string blank_line;
    for (int i = 0; i < 16; ++i) blank_line += " --";
    EXPECT_EQ(rest, " 01 02 AB" + blank_line.substr(9) + blank_line + blank_line + blank_line + blank_line +
                        blank_line + blank_line + blank_line);
    // The line breaks went to standard output, one per line of sixteen.
    EXPECT_EQ(rig.out(), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

int load_and_verify() {
    program_state.io_base = 0xE000;
    load_rom_file();
    return static_cast<int>(verify_rom());
}

TEST(Image, verify_of_a_100_byte_image_shows_seven_head_lines_and_lists_each_difference) {
    TestMachine machine;
    std::string file = pattern(100);
    machine.rom.assign(file.begin(), file.end());
    machine.rom[5] = 0x00;
    machine.rom[99] = 0x11;
    HostRig rig(machine);
    rig.put_file("V.BIN", file);
    EXPECT_EQ(run_toolkit(rig, english_variant, load_and_verify, {"V.BIN"}).exit_code, 2);
    EXPECT_EQ(rig.out(), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    std::string err = rig.err();
    std::string listing = to_cp932(
        "データ不一致がありました. addr=0005, ROM data=00, FILE data=23 \r\n"
        "データ不一致がありました. addr=0063, ROM data=11, FILE data=B5 \r\n");
    ASSERT_GE(err.size(), listing.size());
    EXPECT_EQ(err.substr(err.size() - listing.size()), listing);
    // Head: 100 bytes, the last line of four, then the line end.
    std::string head = err.substr(0, err.size() - listing.size());
    EXPECT_EQ(head.substr(head.size() - 14), " A0 A7 AE 11\r\n") << head;
}

TEST(Image, verify_of_an_equal_chip_prints_only_the_head) {
    TestMachine machine;
    std::string file = pattern(300);
    machine.rom.assign(file.begin(), file.end());
    HostRig rig(machine);
    rig.put_file("V.BIN", file);
    EXPECT_EQ(run_toolkit(rig, english_variant, load_and_verify, {"V.BIN"}).exit_code, 0);
    std::string err = rig.err();
    EXPECT_EQ(err.find(to_cp932("データ不一致")), std::string::npos);
    EXPECT_EQ(err.substr(err.size() - 5), " 79\r\n");  // byte 127 of the pattern
}

TEST(Image, verify_of_64k_compares_up_to_ffff) {
    TestMachine machine;
    std::string file = pattern(65536);
    machine.rom.assign(file.begin(), file.end());
    machine.rom[0xFFFF] ^= 0xFF;
    HostRig rig(machine);
    rig.put_file("V.BIN", file);
    EXPECT_EQ(run_toolkit(rig, english_variant, load_and_verify, {"V.BIN"}).exit_code, 1);
    EXPECT_NE(rig.err().find("addr=FFFF"), std::string::npos);
}

// A start address near the top: the chip addresses run up to FFFFh and on
// from 0 while the image is compared from its first byte.
TEST(Image, verify_from_a_start_near_ffff_wraps_to_0_and_names_chip_addresses) {
    TestMachine machine;
    std::string chip = pattern(65536);
    machine.rom.assign(chip.begin(), chip.end());
    std::string file = chip.substr(0xFFF8) + chip.substr(0, 8);
    machine.rom[0xFFF9] ^= 0x01;
    machine.rom[0x0002] ^= 0x80;
    HostRig rig(machine);
    rig.put_file("V.BIN", file);
    VariantConfig high_start = english_variant;
    high_start.rom_start = 0xFFF8;
    EXPECT_EQ(run_toolkit(rig, high_start, load_and_verify, {"V.BIN"}).exit_code, 2);
    char listing[200];
    snprintf(listing, sizeof listing,
             "addr=FFF9, ROM data=%2.2X, FILE data=%2.2X \r\n%saddr=0002, ROM data=%2.2X, FILE data=%2.2X \r\n",
             machine.rom[0xFFF9], static_cast<uint8_t>(file[1]), to_cp932("データ不一致がありました. ").c_str(),
             machine.rom[0x0002], static_cast<uint8_t>(file[10]));
    std::string err = rig.err();
    ASSERT_GE(err.size(), strlen(listing));
    EXPECT_EQ(err.substr(err.size() - strlen(listing)), listing);
    // Every read names its chip address: FFF8h to FFFFh, then 0000h to 0007h.
    std::string trace = trace_body(rig.trace());
    size_t first = trace.find("out32 E0D4 0006FFF8");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(trace.find("out32 E0D4 0006FFFF\nwait 1\nin8   E0D7 ", first), std::string::npos);
    EXPECT_NE(trace.find("out32 E0D4 00060007\nwait 1\nin8   E0D7 ", first), std::string::npos);
    EXPECT_EQ(trace.find("out32 E0D4 00060008"), std::string::npos);
}

int fill_and_save() {
    static char name[] = "SAVE.BIN";
    for (uint16_t i = 0; i < 16; ++i) program_state.file_name[i] = name[i < 8 ? i : 8];
    program_state.file_size = 8192;
    program_state.image = dos_alloc(8192, 1);
    for (uint16_t i = 0; i < 8192; ++i) far_write8(program_state.image, i, static_cast<uint8_t>(i >> 5));
    return save_rom_file();
}

TEST(Image, save_writes_the_image_in_one_write) {
    HostRig rig;
    EXPECT_EQ(run_toolkit(rig, japanese_variant, fill_and_save).exit_code, 0);
    std::string saved = rig.read_file("SAVE.BIN");
    ASSERT_EQ(saved.size(), 8192u);
    EXPECT_EQ(static_cast<uint8_t>(saved[8191]), 8191 >> 5);
    std::vector<uint16_t> writes;
    for (const sim::DosCall& call : rig.machine().dos().calls())
        if (call.function == sim::dos_write_file_or_device && call.handle >= sim::Dos::first_file_handle)
            writes.push_back(call.count);
    EXPECT_EQ(writes, std::vector<uint16_t>{8192});
}

}  // namespace
}  // namespace toolkit_tests
