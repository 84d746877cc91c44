// The release's boot sector read back from the .HDM, and its code run on
// the CPU emulator as each machine would load it: a PC-98 (at 1FC0:0000)
// shows the message in text VRAM and halts, a PC/AT (at 0000:7C00) prints
// it through the video BIOS and halts; neither calls the other's BIOS.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include "tests/support/files.h"

#if !defined(RELEASE_DIR) || !defined(RELEASE_BASE)
#error "the release's folder and base name must be defined"
#endif

namespace {

namespace fs = std::filesystem;

constexpr size_t sector_bytes = 1024;
constexpr uint32_t memory_bytes = 0x100000;
constexpr uint32_t text_vram = 0xA0000, attribute_vram = 0xA2000;
constexpr uint32_t row_bytes = 160, message_row = 12;
const std::string line_1 = "This disk is not a system disk: it holds the RTL8139 boot-ROM tools.";
const std::string line_2 = "Start MS-DOS from its own disk, then insert this one.";

std::vector<uint8_t> boot_sector() {
    std::vector<uint8_t> hdm = testing_support::read_bytes(fs::path(RELEASE_DIR) / (RELEASE_BASE ".HDM"));
    hdm.resize(sector_bytes);
    return hdm;
}

struct Booted {
    std::vector<uint8_t> memory = std::vector<uint8_t>(memory_bytes, 0);
    std::vector<std::pair<int, uint8_t>> interrupts;  // number, AH
    std::string teletype;                             // INT 10h AH=0Eh, AL
    uint16_t ip_after = 0;
};

void on_interrupt(uc_engine* uc, uint32_t number, void* user) {
    Booted& b = *static_cast<Booted*>(user);
    uint32_t eax = 0;
    uc_reg_read(uc, UC_X86_REG_EAX, &eax);
    const uint8_t ah = static_cast<uint8_t>(eax >> 8);
    b.interrupts.push_back({static_cast<int>(number), ah});
    if (number == 0x10 && ah == 0x0E) b.teletype += static_cast<char>(eax & 0xFF);
}

// The sector's first `load_bytes` at segment:0000 or 0000:offset, run
// until the HLT (or 10,000 instructions).
Booted boot(uint16_t cs, uint16_t ip, size_t load_bytes) {
    Booted b;
    const std::vector<uint8_t> sector = boot_sector();
    const uint32_t linear = cs * 16u + ip;
    std::copy(sector.begin(), sector.begin() + static_cast<long>(load_bytes), b.memory.begin() + linear);
    uc_engine* uc = nullptr;
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    EXPECT_EQ(uc_mem_map_ptr(uc, 0, memory_bytes, UC_PROT_ALL, b.memory.data()), UC_ERR_OK);
    uc_hook hook;
    EXPECT_EQ(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &b, 1, 0), UC_ERR_OK);
    uint32_t value = cs;
    uc_reg_write(uc, UC_X86_REG_CS, &value);
    value = 0;
    uc_reg_write(uc, UC_X86_REG_SS, &value);
    value = 0x7000;
    uc_reg_write(uc, UC_X86_REG_ESP, &value);
    EXPECT_EQ(uc_emu_start(uc, linear, 0, 0, 10'000), UC_ERR_OK);
    uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    b.ip_after = static_cast<uint16_t>(eip);
    uc_close(uc);
    // Where the run stopped: just past a HLT.
    EXPECT_EQ(b.memory[cs * 16u + b.ip_after - 1], 0xF4) << "the run did not end at a HLT";
    return b;
}

std::string vram_row(const Booted& b, uint32_t row, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t at = row * row_bytes + static_cast<uint32_t>(2 * i);
        text += static_cast<char>(b.memory[text_vram + at]);
        EXPECT_EQ(b.memory[text_vram + at + 1], 0) << "a one-byte character has no second byte";
        EXPECT_EQ(b.memory[attribute_vram + at], 0xE1) << "white and shown, at row " << row << " column " << i;
    }
    return text;
}

TEST(BootSector, keeps_the_fat_header_and_jumps_over_it_to_the_boot_code) {
    const std::vector<uint8_t> sector = boot_sector();
    EXPECT_EQ(sector[0], 0xEB);
    EXPECT_EQ(sector[1], 0x3C);  // to 3Eh, past the extended BPB
    EXPECT_EQ(sector[2], 0x90);
    EXPECT_EQ(sector[0x0B] | sector[0x0C] << 8, static_cast<int>(sector_bytes));
    EXPECT_EQ(sector[0x1FE], 0x55);
    EXPECT_EQ(sector[0x1FF], 0xAA);
    const std::string all(sector.begin(), sector.end());
    EXPECT_NE(all.find(line_1 + "\r\n" + line_2), std::string::npos);
}

TEST(BootSector, on_a_pc98_shows_the_message_in_text_vram_and_halts) {
    const Booted b = boot(0x1FC0, 0, sector_bytes);
    EXPECT_EQ(vram_row(b, message_row, line_1.size()), line_1);
    EXPECT_EQ(vram_row(b, message_row + 1, line_2.size()), line_2);
    const std::vector<std::pair<int, uint8_t>> crt_bios_display_on = {{0x18, 0x0C}};
    EXPECT_EQ(b.interrupts, crt_bios_display_on);
}

TEST(BootSector, on_a_pc_at_prints_the_message_through_the_video_bios_and_halts) {
    const Booted b = boot(0, 0x7C00, 512);
    EXPECT_EQ(b.teletype, line_1 + "\r\n" + line_2);
    for (const auto& [number, ah] : b.interrupts) EXPECT_EQ(number, 0x10) << "AH=" << int{ah};
    for (uint32_t at = text_vram; at < attribute_vram + 0x2000; ++at) ASSERT_EQ(b.memory[at], 0) << std::hex << at;
}

}  // namespace
