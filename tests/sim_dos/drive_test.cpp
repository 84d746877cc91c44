// File names resolved inside the drive folder: confinement against hostile
// names, DOS's error codes, case-insensitive and Shift-JIS aware matching.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/sim_dos/dos_rig.h"

namespace {

using sim_dos_test::DosRig;
using sim_dos_test::open_read;
using sim_dos_test::open_read_write;
using sim_dos_test::open_write;
using testing_support::read_text;
using testing_support::write_bytes;
namespace fs = std::filesystem;

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ConfinementTest : ::testing::Test {
    DosRig rig;
    void SetUp() override {
        write_bytes(rig.outside / "SECRET.TXT", "secret");
        fs::create_directory(rig.drive / "SUB");
        write_bytes(rig.drive / "SUB" / "IN.TXT", "inside");
        fs::create_symlink(rig.outside / "SECRET.TXT", rig.drive / "LINK.TXT");
        fs::create_symlink(rig.outside, rig.drive / "LINKDIR");
        fs::create_symlink(rig.drive / "SUB", rig.drive / "SUBLINK");  // even links inside are not taken
    }
};

TEST_F(ConfinementTest, HostileNamesNeitherOpenNorCreateOutside) {
    std::string outside_abs = rig.outside.string() + "/SECRET.TXT";
    struct Case {
        std::string name;
        uint16_t open_error;
        uint16_t create_error;
    };
    const Case cases[] = {
        {"..\\..\\etc\\passwd", dos_error_path_not_found, dos_error_path_not_found},
        {"..\\outside\\SECRET.TXT", dos_error_path_not_found, dos_error_path_not_found},
        {"/etc/passwd", dos_error_path_not_found, dos_error_path_not_found},
        {outside_abs, dos_error_path_not_found, dos_error_path_not_found},
        {"C:\\X", dos_error_path_not_found, dos_error_path_not_found},
        {"c:SECRET.TXT", dos_error_path_not_found, dos_error_path_not_found},
        {"\\..\\X", dos_error_path_not_found, dos_error_path_not_found},
        {"SUB\\..\\..\\outside\\SECRET.TXT", dos_error_path_not_found, dos_error_path_not_found},
        {"A:/SUB/../../X", dos_error_path_not_found, dos_error_path_not_found},
        {"LINK.TXT", dos_error_file_not_found, dos_error_access_denied},
        {"link.txt", dos_error_file_not_found, dos_error_access_denied},
        {"LINKDIR\\SECRET.TXT", dos_error_path_not_found, dos_error_path_not_found},
        {"LINKDIR\\NEW.TXT", dos_error_path_not_found, dos_error_path_not_found},
        {"SUBLINK\\IN.TXT", dos_error_path_not_found, dos_error_path_not_found},
    };
    std::vector<std::string> before = listing(rig.top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DosAnswer opened = rig.dos->open(c.name, open_read_write);
        EXPECT_TRUE(opened.failed);
        EXPECT_EQ(opened.value, c.open_error);
        sim::DosAnswer created = rig.dos->create(c.name);
        EXPECT_TRUE(created.failed);
        EXPECT_EQ(created.value, c.create_error);
    }
    EXPECT_EQ(listing(rig.top), before) << "nothing created anywhere";
    EXPECT_EQ(read_text(rig.outside / "SECRET.TXT"), "secret");
}

TEST_F(ConfinementTest, NamesThatStayInsideWork) {
    const char* names[] = {"SUB\\IN.TXT",   "A:\\SUB\\IN.TXT",      "a:sub/in.txt",
                           "\\SUB\\IN.TXT", "SUB\\..\\SUB\\IN.TXT", ".\\SUB\\.\\IN.TXT"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        sim::DosAnswer h = rig.dos->open(name, open_read);
        ASSERT_FALSE(h.failed) << h.value;
        std::string bytes;
        EXPECT_FALSE(rig.dos->read_bytes(h.value, bytes, 100).failed);
        EXPECT_EQ(bytes, "inside");
        EXPECT_FALSE(rig.dos->close(h.value).failed);
    }
}

struct FileErrorTest : ::testing::Test {
    DosRig rig;
    void SetUp() override {
        write_bytes(rig.drive / "FILE.TXT", "0123456789");
        write_bytes(rig.drive / "RO.TXT", "read only");
        fs::permissions(rig.drive / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(rig.drive / "DIR");
    }
};

TEST_F(FileErrorTest, OpenAndCreateErrors) {
    struct Case {
        const char* name;
        bool create;
        uint8_t mode;
        uint16_t error;
    };
    const Case cases[] = {
        {"MISSING.TXT", false, open_read, dos_error_file_not_found},
        {"NODIR\\FILE.TXT", false, open_read, dos_error_path_not_found},
        {"NODIR\\FILE.TXT", true, 0, dos_error_path_not_found},
        {"FILE.TXT\\X", false, open_read, dos_error_path_not_found},  // a file is no directory
        {"DIR\\", false, open_read, dos_error_path_not_found},
        {"", false, open_read, dos_error_file_not_found},
        {"DIR", false, open_read, dos_error_access_denied},
        {"DIR", true, 0, dos_error_access_denied},
        {"RO.TXT", true, 0, dos_error_access_denied},
        {"RO.TXT", false, open_write, dos_error_access_denied},
        {"RO.TXT", false, open_read_write, dos_error_access_denied},
        {"BAD*.TXT", false, open_read, dos_error_file_not_found},  // a wildcard matches nothing
        {"BAD;.TXT", false, open_read, dos_error_path_not_found},  // a byte no name holds
        {"BAD;.TXT", true, 0, dos_error_path_not_found},
        {"TWO..DOTS", true, 0, dos_error_file_not_found},
        {"DIR\\\\FILE.TXT", false, open_read, dos_error_path_not_found},  // two separators in a row
        {"FILE.TXT", false, 0x03, 12},                                    // access code DOS does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DosAnswer a = c.create ? rig.dos->create(c.name) : rig.dos->open(c.name, c.mode);
        EXPECT_TRUE(a.failed);
        EXPECT_EQ(a.value, c.error);
    }
    EXPECT_EQ(read_text(rig.drive / "RO.TXT"), "read only");
    sim::DosAnswer ro = rig.dos->open("RO.TXT", open_read);
    EXPECT_FALSE(ro.failed) << "reading a read-only file is fine";
}

TEST_F(FileErrorTest, HandleErrors) {
    sim::DosAnswer h = rig.dos->open("FILE.TXT", open_read);
    ASSERT_FALSE(h.failed);
    EXPECT_EQ(h.value, sim::Dos::first_file_handle);
    EXPECT_EQ(rig.dos->write_bytes(h.value, "x").value, dos_error_access_denied);
    EXPECT_TRUE(rig.dos->write_bytes(h.value, "x").failed);
    sim::DosAnswer w = rig.dos->open("FILE.TXT", open_write);
    ASSERT_FALSE(w.failed);
    std::string bytes;
    EXPECT_EQ(rig.dos->read_bytes(w.value, bytes, 1).value, dos_error_access_denied);
    ASSERT_FALSE(rig.dos->close(h.value).failed);

    uint32_t position = 0;
    for (uint16_t bad : {h.value, uint16_t(sim::Dos::handle_count), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(rig.dos->close(bad).value, dos_error_invalid_handle);
        EXPECT_EQ(rig.dos->read_bytes(bad, bytes, 1).value, dos_error_invalid_handle);
        EXPECT_EQ(rig.dos->write_bytes(bad, "x").value, dos_error_invalid_handle);
        EXPECT_EQ(rig.dos->seek(bad, 0, 0, &position).value, dos_error_invalid_handle);
        EXPECT_TRUE(rig.dos->close(bad).failed);
    }
    EXPECT_EQ(read_text(rig.drive / "FILE.TXT"), "0123456789");
}

TEST_F(FileErrorTest, FifteenFilesThenErrorFour) {
    std::vector<uint16_t> handles;
    for (uint16_t i = sim::Dos::first_file_handle; i < sim::Dos::handle_count; ++i) {
        sim::DosAnswer h = rig.dos->open("FILE.TXT", open_read);
        ASSERT_FALSE(h.failed);
        EXPECT_EQ(h.value, i);
        handles.push_back(h.value);
    }
    EXPECT_EQ(rig.dos->open("FILE.TXT", open_read).value, dos_error_too_many_open_files);
    sim::DosAnswer created = rig.dos->create("NEW.TXT");
    EXPECT_TRUE(created.failed);
    EXPECT_EQ(created.value, dos_error_too_many_open_files);
    EXPECT_FALSE(fs::exists(rig.drive / "NEW.TXT")) << "no handle, no file";
    ASSERT_FALSE(rig.dos->close(handles[3]).failed);
    EXPECT_EQ(rig.dos->create("NEW.TXT").value, handles[3]) << "the freed handle is reused";
}

struct NameTest : ::testing::Test {
    DosRig rig;
};

TEST_F(NameTest, ExistingFilesMatchWhateverTheCase) {
    write_bytes(rig.drive / "Data.Bin", "data");
    fs::create_directory(rig.drive / "SubDir");
    write_bytes(rig.drive / "SubDir" / "x.txt", "x");
    for (const char* name : {"DATA.BIN", "data.bin", "a:\\DaTa.BiN", "SUBDIR\\X.TXT", "subdir/X.txt"}) {
        SCOPED_TRACE(name);
        sim::DosAnswer h = rig.dos->open(name, open_read);
        ASSERT_FALSE(h.failed) << h.value;
        rig.dos->close(h.value);
    }
    // Creating under another case empties the same file.
    sim::DosAnswer c = rig.dos->create("DATA.BIN");
    ASSERT_FALSE(c.failed);
    rig.dos->close(c.value);
    EXPECT_EQ(read_text(rig.drive / "Data.Bin"), "");
    EXPECT_FALSE(fs::exists(rig.drive / "DATA.BIN"));
}

TEST_F(NameTest, NewFilesKeepTheGivenNameCutToEightThree) {
    struct Case {
        const char* given;
        const char* host;
    };
    const Case cases[] = {
        {"out.bin", "out.bin"},
        {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
        {"NOEXT", "NOEXT"},
        {"TRAIL.", "TRAIL"},
        // A double-byte character is never cut in half: 7 bytes + 2 do not fit in 8.
        {"ABCDEFG\x95\x5C.TXT", "ABCDEFG.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        sim::DosAnswer h = rig.dos->create(c.given);
        ASSERT_FALSE(h.failed) << h.value;
        EXPECT_EQ(rig.dos->write_bytes(h.value, "z").value, 1);
        rig.dos->close(h.value);
        EXPECT_EQ(read_text(rig.drive / c.host), "z");
    }
}

TEST_F(NameTest, ShiftJisTrailBytesAreNeitherSeparatorsNorLetters) {
    // 表 is 95h 5Ch: its trail byte is a backslash.
    const std::string hyou = "\x95\x5C";
    sim::DosAnswer h = rig.dos->create(hyou + ".TXT");
    ASSERT_FALSE(h.failed) << h.value;
    rig.dos->close(h.value);
    EXPECT_TRUE(fs::exists(rig.drive / (hyou + ".TXT")));

    fs::create_directory(rig.drive / ("\x83\x5C"));  // ソ
    write_bytes(rig.drive / "\x83\x5C" / "IN.TXT", "so");
    h = rig.dos->open("\x83\x5C\\in.txt", open_read);
    ASSERT_FALSE(h.failed) << h.value;
    rig.dos->close(h.value);

    // チ is 83h 61h and ァ 83h 41h: folding the trail byte's case would mix them up.
    write_bytes(rig.drive / "\x83\x61.TXT", "chi");
    EXPECT_EQ(rig.dos->open("\x83\x41.TXT", open_read).value, dos_error_file_not_found);
    EXPECT_FALSE(rig.dos->open("\x83\x61.txt", open_read).failed);
}

TEST(DriveFolderTest, NoDriveFolderMeansNoPath) {
    sim::DriveFolder none{std::filesystem::path()};
    EXPECT_EQ(none.open_existing("X.TXT", sim::DriveFolder::Access::read).error, dos_error_path_not_found);
    EXPECT_EQ(none.create("X.TXT", false).error, dos_error_path_not_found);
}

TEST(DriveFolderTest, LeadBytesPairOnlyWithATrailByte) {
    struct Case {
        std::string name;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"L\x81/X", {"L\x81", "X"}},  // '/' is no trail byte: a separator
        {"L\x81\\X", {"L\x81\\X"}},   // 815Ch is one character
        {"\x95\\\\X", {"\x95\\", "X"}},
        {"\x81\x7F\\X", {"\x81\x7F", "X"}},  // 7Fh is no trail byte either
        {"\xFC\xFC\\X", {"\xFC\xFC", "X"}},
        {"\x81 \\X", {"\x81 ", "X"}},
        {"A:\x9F", {"\x9F"}},  // a lead byte at the very end stands alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        sim::DriveFolder::Split split = sim::DriveFolder::split_name(c.name);
        EXPECT_EQ(split.error, 0);
        EXPECT_EQ(split.components, c.components);
    }
}

TEST(DriveFolderTest, ComponentsPackIntoEightPlusThreeWithBlanksAsPadding) {
    struct Case {
        std::string given;
        std::string packed;
    };
    const Case cases[] = {
        {"T.BIN  ", "T.BIN"},
        {"T .BIN", "T.BIN"},
        {"T.BIN X", "T.BIN"},
        {"NOEXT   .   ", "NOEXT"},
        {"T X.BIN", "T X.BIN"},
        {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
        {"ABCDEFGH  X.TXT", "ABCDEFGH.TXT"},
        {"\x81.BIN", "\x81.BIN"},
        {"ABCDEFG\x95\x5C.TXT", "ABCDEFG.TXT"},
        {".. ", ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(sim::DriveFolder::to_8_3(c.given), c.packed);
    }
}

TEST(DriveFolderTest, AFolderThatCannotBeOpenedIsAClearError) {
    DosRig rig;
    write_bytes(rig.drive / "FILE", "x");
    for (const fs::path& bad : {rig.drive / "FILE", rig.drive / "MISSING"}) {
        try {
            sim::DriveFolder folder{bad};
            ADD_FAILURE() << bad << " was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).find("the drive folder " + bad.string() + " cannot be opened"), 0u)
                << e.what();
        }
    }
}

TEST(DosDeviceTest, DeviceNamesAreDevicesInAnyFolderWithAnyExtension) {
    DosRig rig;
    fs::create_directory(rig.drive / "SUB");
    write_bytes(rig.drive / "NUL.TXT", "a file named like the device");
    write_bytes(rig.drive / "SUB" / "CON", "likewise");
    const auto before = listing(rig.top);
    for (const char* name : {"NUL", "nul.txt", "NUL  ", "SUB\\NUL.BIN", "A:\\SUB\\..\\NUL"}) {
        SCOPED_TRACE(name);
        for (bool create : {false, true}) {
            sim::DosAnswer h = create ? rig.dos->create(name) : rig.dos->open(name, open_read_write);
            ASSERT_FALSE(h.failed) << h.value;
            EXPECT_EQ(rig.dos->write_bytes(h.value, "gone").value, 4);
            std::string bytes = "x";
            EXPECT_EQ(rig.dos->read_bytes(h.value, bytes, 10).value, 0);
            EXPECT_FALSE(rig.dos->close(h.value).failed);
        }
    }
    // CON is the console, AUX and PRN take what they are given.
    rig.console.set_input("typed\n");
    sim::DosAnswer con = rig.dos->create("sub\\con");
    ASSERT_FALSE(con.failed);
    EXPECT_EQ(rig.dos->write_bytes(con.value, "to the console").value, 14);
    std::string typed;
    EXPECT_EQ(rig.dos->read_bytes(con.value, typed, 20).value, 6);
    EXPECT_EQ(typed, "typed\n");
    EXPECT_EQ(rig.console.out(), "to the console");
    for (const char* name : {"AUX", "PRN.LST"}) {
        sim::DosAnswer h = rig.dos->open(name, open_write);
        ASSERT_FALSE(h.failed) << name;
        EXPECT_EQ(rig.dos->write_bytes(h.value, "abc").value, 3) << name;
    }
    rig.dos->close_all_files();
    EXPECT_EQ(rig.dos->open("NUL", open_read).value, sim::Dos::first_file_handle) << "4Ch closes devices too";

    EXPECT_EQ(rig.dos->open("NOSUCH\\NUL", open_read).value, dos_error_path_not_found) << "the folder must exist";
    EXPECT_EQ(rig.dos->create("NUL:").value, dos_error_path_not_found);
    EXPECT_EQ(listing(rig.top), before);
    EXPECT_EQ(read_text(rig.drive / "NUL.TXT"), "a file named like the device");
    EXPECT_EQ(read_text(rig.drive / "SUB" / "CON"), "likewise");
}

}  // namespace
