// DOS services above the drive: file data, a full disk, the PSP and its
// command tail, and INT 21h at the register level.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/sim_dos/dos_rig.h"

namespace {

using sim_dos_test::DosRig;
using sim_dos_test::open_read;
using sim_dos_test::open_read_write;
using testing_support::read_text;
using testing_support::write_bytes;

TEST(DosFileTest, ReadSeekAndWriteThroughGuestMemory) {
    DosRig rig;
    write_bytes(rig.drive / "IN.BIN", "ABCDEFGHIJ");
    sim::DosAnswer h = rig.dos->open("IN.BIN", open_read_write);
    ASSERT_FALSE(h.failed);
    uint32_t position = 0;
    ASSERT_FALSE(rig.dos->seek(h.value, 2, 0, &position).failed);
    EXPECT_EQ(position, 10u);
    ASSERT_FALSE(rig.dos->seek(h.value, 0, 0, &position).failed);
    EXPECT_EQ(position, 0u);

    // A read into FFFEh wraps within the segment, as a real-mode pointer does.
    sim::DosAnswer got = rig.dos->read(h.value, 0x2000, 0xFFFE, 4);
    ASSERT_FALSE(got.failed);
    EXPECT_EQ(got.value, 4);
    EXPECT_EQ(rig.memory.read8(sim::Memory::linear(0x2000, 0xFFFF)), 'B');
    EXPECT_EQ(rig.memory.read8(sim::Memory::linear(0x2000, 0x0000)), 'C');
    ASSERT_FALSE(rig.dos->seek(h.value, 1, -2, &position).failed);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(rig.dos->write(h.value, 0x2000, 0xFFFE, 4).value, 4);  // "ABCD" back, at 2
    EXPECT_EQ(rig.dos->read(h.value, 0x2000, 0, 100).value, 4) << "rest of the file";
    EXPECT_EQ(rig.dos->read(h.value, 0x2000, 0, 100).value, 0) << "end of file";
    EXPECT_EQ(rig.dos->seek(h.value, 3, 0, &position).value, 1) << "unknown origin";
    rig.dos->close(h.value);
    EXPECT_EQ(read_text(rig.drive / "IN.BIN"), "ABABCDGHIJ");
}

TEST(DosFileTest, WriteOfZeroBytesSetsTheLength) {
    DosRig rig;
    write_bytes(rig.drive / "CUT.BIN", "0123456789");
    sim::DosAnswer h = rig.dos->open("CUT.BIN", open_read_write);
    uint32_t position = 0;
    rig.dos->seek(h.value, 0, 4, &position);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "").value, 0);
    rig.dos->close(h.value);
    EXPECT_EQ(read_text(rig.drive / "CUT.BIN"), "0123");
}

TEST(DosFileTest, FullDiskWritesWhatFits) {
    DosRig rig(10);
    sim::DosAnswer h = rig.dos->create("OUT.BIN");
    ASSERT_FALSE(h.failed);
    struct Step {
        std::string bytes;
        uint16_t written;
    };
    const Step steps[] = {{"123456", 6}, {"789ABC", 4}, {"D", 0}};
    for (const Step& s : steps) {
        sim::DosAnswer w = rig.dos->write_bytes(h.value, s.bytes);
        EXPECT_FALSE(w.failed) << "a full disk is a short write, not an error";
        EXPECT_EQ(w.value, s.written);
    }
    // Overwriting takes no space.
    uint32_t position = 0;
    rig.dos->seek(h.value, 0, 0, &position);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "abcdefghij").value, 10);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "k").value, 0);
    rig.dos->close(h.value);
    EXPECT_EQ(read_text(rig.drive / "OUT.BIN"), "abcdefghij");

    // Emptying the file gives its space back.
    h = rig.dos->create("OUT.BIN");
    EXPECT_EQ(rig.dos->write_bytes(h.value, "0123456789xyz").value, 10);
}

TEST(DosFileTest, AWriteThatStoresNothingTakesNoSpace) {
    DosRig rig(10);
    sim::DosAnswer h = rig.dos->create("OUT.BIN");
    ASSERT_EQ(rig.dos->write_bytes(h.value, "0123456789").value, 10);
    uint32_t position = 0;
    rig.dos->seek(h.value, 0, 20, &position);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "B").value, 0) << "past the end of a full disk";
    rig.dos->seek(h.value, 0, 10, &position);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "x").value, 0) << "the disk is still full";
    rig.dos->close(h.value);
    EXPECT_EQ(read_text(rig.drive / "OUT.BIN"), "0123456789");
}

TEST(DosConsoleTest, StandardHandlesReachTheConsole) {
    DosRig rig;
    rig.console.set_input("first line\nsecond\nno end");
    std::string bytes;
    struct Read {
        uint16_t count;
        std::string expected;
    };
    // Cooked input: up to and including the line's LF, never more than asked.
    const Read reads[] = {{100, "first line\n"}, {3, "sec"}, {100, "ond\n"}, {100, "no end"}, {100, ""}};
    for (const Read& r : reads) {
        sim::DosAnswer a = rig.dos->read_bytes(0, bytes, r.count);
        EXPECT_FALSE(a.failed);
        EXPECT_EQ(a.value, r.expected.size());
        EXPECT_EQ(bytes, r.expected);
    }
    EXPECT_EQ(rig.dos->write_bytes(1, "out").value, 3);
    EXPECT_EQ(rig.dos->write_bytes(2, "err").value, 3);
    EXPECT_EQ(rig.dos->write_bytes(4, "printer").value, 7);
    EXPECT_EQ(rig.console.out(), "out");
    EXPECT_EQ(rig.console.err(), "err");
    uint32_t position = 1;
    EXPECT_FALSE(rig.dos->seek(1, 2, 0, &position).failed);
    EXPECT_EQ(position, 0u);
    EXPECT_FALSE(rig.dos->close(1).failed);
    EXPECT_EQ(rig.dos->write_bytes(1, "gone").value, dos_error_invalid_handle);
}

TEST(DosPspTest, CommandTailAsCommandComBuildsIt) {
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    const std::string long125(125, 'x');
    const Case cases[] = {
        {{}, ""},
        {{"FILE.BIN"}, " FILE.BIN"},
        {{"A", "B", "/K"}, " A B /K"},
        {{long125}, " " + long125},
        {{long125, "more"}, " " + long125},  // cut at 126 characters
        {{std::string(300, 'y')}, " " + std::string(125, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.size());
        DosRig rig;
        constexpr uint16_t psp = 0x0900;
        for (uint16_t i = 0; i < 0x100; ++i) rig.memory.write8(sim::Memory::linear(psp, i), 0xAA);
        rig.dos->build_psp(psp, 0x9FFF, c.args);
        auto at = [&](uint16_t offset) { return rig.memory.read8(sim::Memory::linear(psp, offset)); };
        EXPECT_EQ(at(0), 0xCD);
        EXPECT_EQ(at(1), 0x20);
        EXPECT_EQ(rig.memory.read16(sim::Memory::linear(psp, 2)), 0x9FFF);
        ASSERT_EQ(at(0x80), c.tail.size());
        std::string tail;
        for (size_t i = 0; i < c.tail.size(); ++i) tail += static_cast<char>(at(static_cast<uint16_t>(0x81 + i)));
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(at(static_cast<uint16_t>(0x81 + c.tail.size())), '\r');
        EXPECT_EQ(rig.dos->current_psp(), psp);
    }
}

// INT 21h through registers, as pc98run calls it.
struct Int21Test : ::testing::Test {
    DosRig rig;
    sim::Registers regs;
    void SetUp() override {
        regs.ds = DosRig::guest_segment;
        regs.es = DosRig::guest_segment;
    }
    sim::ServiceOutcome call(uint16_t ax) {
        regs.eax = (regs.eax & 0xFFFF0000u) | ax;
        return rig.dos->int21(regs);
    }
    uint16_t ax() const { return static_cast<uint16_t>(regs.eax); }
};

TEST_F(Int21Test, FileRoundTripThroughRegisters) {
    rig.put_guest(0x0100, "A:\\NEW.BIN");
    regs.edx = 0x0100;
    regs.ecx = 0x20;
    ASSERT_EQ(call(0x3C00).kind, sim::ServiceOutcome::Kind::handled);
    ASSERT_FALSE(regs.carry);
    uint16_t handle = ax();
    rig.put_guest(0x0200, "payload", false);
    regs.ebx = handle;
    regs.ecx = 7;
    regs.edx = 0x0200;
    call(0x4000);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(ax(), 7);
    // 42h AL=2 with CX:DX = 0: DX:AX = the length.
    regs.ecx = 0;
    regs.edx = 0x12340000;  // DX = 0; the high word of EDX is not DOS's to read or change
    call(0x4202);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(ax(), 7);
    EXPECT_EQ(regs.edx & 0xFFFF, 0u);
    EXPECT_EQ(regs.edx >> 16, 0x1234u) << "only DX changes";
    call(0x3E00);
    EXPECT_FALSE(regs.carry);
    call(0x3E00);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(ax(), dos_error_invalid_handle);
    EXPECT_EQ(read_text(rig.drive / "NEW.BIN"), "payload");

    rig.put_guest(0x0100, "..\\NEW.BIN");
    regs.edx = 0x0100;
    call(0x3D00);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(ax(), dos_error_path_not_found);
}

TEST_F(Int21Test, MemoryFunctionsAnswerLikeDos) {
    rig.arena.init(0x0800, 0xA000);
    sim::DosAnswer program = rig.arena.allocate_program_block();
    rig.dos->build_psp(program.value, rig.arena.block_end(program.value), {});
    regs.ebx = 4096;
    call(0x4800);
    EXPECT_TRUE(regs.carry) << "a .COM owns all memory until it shrinks";
    EXPECT_EQ(ax(), dos_error_insufficient_memory);
    EXPECT_EQ(regs.ebx, 0u);

    regs.es = program.value;
    regs.ebx = 0x1000;
    call(0x4A00);
    EXPECT_FALSE(regs.carry);
    regs.ebx = 0xFFFF;
    call(0x4800);
    EXPECT_TRUE(regs.carry);
    uint16_t largest = static_cast<uint16_t>(regs.ebx);
    EXPECT_EQ(largest, 0xA000 - (program.value + 0x1000) - 1);
    call(0x4800);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(ax(), program.value + 0x1000 + 1);
    EXPECT_EQ(rig.arena.block_owner(ax()), program.value);
    regs.es = ax();
    call(0x4900);
    EXPECT_FALSE(regs.carry);
    call(0x4900);
    EXPECT_FALSE(regs.carry) << "freeing a free block is harmless";
    regs.es = 0x1234;
    call(0x4900);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(ax(), 9);
}

TEST_F(Int21Test, ConsoleKeysExitAndUnservedFunctions) {
    rig.put_guest(0x0300, "Hello$ not this");
    regs.edx = 0x0300;
    call(0x0900);
    EXPECT_EQ(rig.console.out(), "Hello");

    rig.keyboard.type_ahead("zz");
    rig.keyboard.press_later("y");
    EXPECT_EQ(call(0x0C07).kind, sim::ServiceOutcome::Kind::handled);
    EXPECT_EQ(regs.eax & 0xFF, uint32_t('y'));
    EXPECT_EQ(call(0x0C07).kind, sim::ServiceOutcome::Kind::no_key);

    sim::ServiceOutcome other = call(0x0C01);
    EXPECT_EQ(other.kind, sim::ServiceOutcome::Kind::unserved);
    EXPECT_EQ(other.message, "INT 21h function 0Ch AL=01h not served");
    sim::ServiceOutcome unknown = call(0x2A00);
    EXPECT_EQ(unknown.kind, sim::ServiceOutcome::Kind::unserved);
    EXPECT_EQ(unknown.message, "INT 21h function 2Ah not served");

    call(0x3000);
    EXPECT_EQ(ax(), 0x0005) << "DOS 5.0";

    sim::ServiceOutcome end = call(0x4C2A);
    EXPECT_EQ(end.kind, sim::ServiceOutcome::Kind::exited);
    EXPECT_EQ(end.exit_code, 0x2A);
}

// 36h as DOS answers it for a FAT16 drive of 32 KiB clusters: the host's
// free space, or --disk-free, but never more than such a drive can show.
TEST_F(Int21Test, DiskFreeSpaceIsWhatAFatDriveCanShow) {
    constexpr uint64_t cluster_bytes = 32768;
    constexpr uint64_t clusters_max = 65524;
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(rig.drive.c_str(), &vfs), 0);
    const uint64_t host_free = uint64_t{vfs.f_bavail} * vfs.f_frsize;
    for (uint8_t drive : {0, 1}) {
        regs.edx = drive;
        call(0x3600);
        EXPECT_EQ(ax(), 64) << "sectors per cluster";
        EXPECT_EQ(regs.ecx & 0xFFFF, 512u) << "bytes per sector";
        EXPECT_EQ(regs.ebx & 0xFFFF, std::min(host_free / cluster_bytes, clusters_max));
        EXPECT_GE(regs.edx & 0xFFFF, regs.ebx & 0xFFFF) << "total clusters";
    }
    regs.edx = 2;  // B:
    call(0x3600);
    EXPECT_EQ(ax(), 0xFFFF) << "no such drive";

    for (uint64_t given : {uint64_t{100000}, uint64_t{1} << 40}) {
        DosRig limited(given);
        sim::Registers r;
        r.eax = 0x3600;
        limited.dos->int21(r);
        EXPECT_EQ(r.ebx & 0xFFFF, std::min(given / cluster_bytes, clusters_max)) << given;
    }
}

}  // namespace
