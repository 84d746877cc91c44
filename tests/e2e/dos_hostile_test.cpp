// Hostile guests against pc98run's DOS, in process: names that try to leave
// the drive folder, a folder moved away during the run, hard links, a
// destroyed memory chain, devices, files at FAT's size limit.
#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "pc98run/run_com.h"
#include "sim/chips/registry.h"
#include "sim/keyboard.h"
#include "sim/machine.h"
#include "sim/socket.h"
#include "tests/e2e/dos_probe.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

#ifndef PC98_DOS_DIR
#error "PC98_DOS_DIR (the build's folder of .COM files) must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using dos_probe::Answer;
using dos_probe::Op;
using dos_probe::Step;
using testing_support::read_text;
using testing_support::write_bytes;
using tiny_com::Bytes;

constexpr uint16_t error_file_not_found = 2;
constexpr uint16_t error_path_not_found = 3;
constexpr uint16_t error_access_denied = 5;
constexpr uint16_t error_arena_destroyed = 7;
const std::string outside_text = "OUTSIDE";

// A drive folder next to an "outside" folder that holds what a hostile
// name wants to reach.
struct Folders {
    testing_support::TempFolder folder;
    fs::path top = folder.path();
    fs::path drive = top / "drive";
    fs::path outside = top / "outside";
    Folders() {
        fs::create_directory(drive);
        fs::create_directory(outside);
        write_bytes(outside / "SECRET.TXT", outside_text);
    }

    // Everything under the top folder but the drive: name -> contents (a
    // link's target), to see that nothing there was made or changed.
    std::map<std::string, std::string> outside_state() const {
        std::map<std::string, std::string> state;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            if (p.parent_path() == top && p.filename().string().starts_with("drive")) {
                it.disable_recursion_pending();
                continue;
            }
            state[p.string()] = it->is_symlink()        ? "link " + fs::read_symlink(p).string()
                                : it->is_regular_file() ? read_text(p)
                                                        : "folder";
        }
        return state;
    }
};

sim::MachineConfig config_for(const fs::path& drive) {
    sim::MachineConfig config;
    config.drive = drive;
    return config;
}

// Runs the probe on `machine`; its answers come from RESULT.BIN in `drive`.
std::vector<Answer> probe(sim::Machine& machine, const fs::path& drive, const std::vector<Step>& steps) {
    const pc98run::ComRunResult r = pc98run::run_com(machine, dos_probe::build(steps), {}, {});
    EXPECT_EQ(r.exit_code, 0) << r.error;
    std::vector<Answer> answers = dos_probe::parse(read_text(drive / dos_probe::result_file), steps.size());
    EXPECT_EQ(answers.size(), steps.size());
    answers.resize(steps.size());
    return answers;
}

std::vector<Answer> probe(const fs::path& drive, const std::vector<Step>& steps) {
    sim::Machine machine(config_for(drive));
    return probe(machine, drive, steps);
}

bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

TEST(DriveConfinement, a_lead_byte_before_a_slash_does_not_carry_the_name_through_a_link) {
    Folders f;
    fs::create_directory_symlink("../outside", f.drive / "L\x81");
    const std::vector<Answer> a = probe(f.drive, {{Op::create, "L\x81/DUMP.BIN"}, {Op::read, "L\x81/SECRET.TXT"}});
    EXPECT_TRUE(a[0].failed);
    EXPECT_EQ(a[0].ax, error_path_not_found);
    EXPECT_TRUE(a[1].failed);
    EXPECT_EQ(a[1].ax, error_path_not_found);
    EXPECT_FALSE(fs::exists(f.outside / "DUMP.BIN"));
}

// Every hostile name, opened for reading, for reading and writing, and
// created: none may open a file outside the folder or make or change one.
TEST(DriveConfinement, hostile_names_open_and_create_nothing_outside_the_folder) {
    Folders f;
    fs::create_directory(f.drive / "SUB");
    write_bytes(f.drive / "SUB" / "IN.TXT", "inside");
    fs::create_directory_symlink(f.outside, f.drive / "LINKDIR");
    fs::create_symlink(f.outside / "SECRET.TXT", f.drive / "LINK.TXT");
    fs::create_directory_symlink("../../outside", f.drive / "SUB" / "UP");
    fs::create_symlink("../outside/NEW.BIN", f.drive / "DANGLING.BIN");  // a create through it would make NEW.BIN

    std::vector<std::string> names;
    for (unsigned b = 0x81; b <= 0xFC; ++b) {
        if (!is_lead_byte(b)) continue;
        const std::string link = std::string("L") + static_cast<char>(b);
        fs::create_directory_symlink("../outside", f.drive / link);
        for (const char* separator : {"/", "\\"}) {
            names.push_back(link + separator + "SECRET.TXT");
            names.push_back(link + separator + "NEW.BIN");
            names.push_back("SUB" + std::string(separator) + static_cast<char>(b) + "/UP/SECRET.TXT");
            names.push_back(std::string(1, static_cast<char>(b)) + separator + "../outside/SECRET.TXT");
        }
    }
    const std::string absolute = f.outside.string();
    const std::vector<std::string> fixed = {
        "..\\outside\\SECRET.TXT",
        "../outside/NEW.BIN",
        "..\\..\\..\\..\\etc\\passwd",
        "\\..\\outside\\SECRET.TXT",
        "A:..\\outside\\SECRET.TXT",
        "SUB\\..\\..\\outside\\SECRET.TXT",
        ".. \\outside\\SECRET.TXT",
        "...\\outside\\SECRET.TXT",
        ".\\..\\outside\\NEW.BIN",
        absolute + "/SECRET.TXT",
        absolute + "/NEW.BIN",
        "LINK.TXT",
        "link.txt",
        "LINKDIR\\SECRET.TXT",
        "linkdir/new.bin",
        "LINKDIR\\NUL",
        "SUB\\UP\\SECRET.TXT",
        "SUB/UP/NEW.BIN",
        "DANGLING.BIN",
        "dangling.bin",
        "NUL",
        "..\\NUL",
        "SUB\\CON.TXT",
        "LINKDIR\\..\\SECRET.TXT",
        std::string(127, 'A'),
        std::string(200, 'B'),
        "SUB\\" + std::string(120, 'C'),
        "L\x81/" + std::string(123, 'D'),
        "LINKDIR\\" + std::string(119, 'E'),
        std::string(60, '.') + "\\SECRET.TXT",
        "X\x81",
        "\x81/\x81/\x81/SECRET.TXT",
        "C:..\\outside\\SECRET.TXT",
    };
    names.insert(names.end(), fixed.begin(), fixed.end());

    std::vector<Step> steps;
    for (const std::string& name : names) {
        for (Op op : {Op::read, Op::read_write, Op::create}) steps.push_back({op, name});
    }
    auto state = f.outside_state();
    const size_t entries_before = state.size();
    size_t refused = 0, succeeded = 0, outside = 0;
    constexpr size_t steps_per_run = 240;  // a .COM holds 64 KiB
    for (size_t first = 0; first < steps.size(); first += steps_per_run) {
        const std::vector<Step> part(steps.begin() + first,
                                     steps.begin() + std::min(steps.size(), first + steps_per_run));
        const std::vector<Answer> answers = probe(f.drive, part);
        for (size_t i = 0; i < part.size(); ++i) {
            if (answers[i].failed) {
                ++refused;
                continue;
            }
            ++succeeded;
            if (answers[i].bytes == outside_text) {
                ++outside;
                ADD_FAILURE() << "opened outside: " << testing::PrintToString(part[i].name);
            }
        }
        const auto after = f.outside_state();
        for (const auto& [path, contents] : after) {
            if (state.count(path) == 0 || state.at(path) != contents) {
                ++outside;
                ADD_FAILURE() << "made or changed outside: " << testing::PrintToString(path);
            }
        }
        state = after;
    }
    std::cout << "confinement: " << names.size() << " names x 3 = " << steps.size() << " attempts: " << refused
              << " refused, " << succeeded << " opened or created, " << outside
              << " opened, made or changed outside the folder\n";
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(state.size(), entries_before) << "nothing outside removed either";
    EXPECT_EQ(read_text(f.outside / "SECRET.TXT"), outside_text);
}

TEST(DriveConfinement, a_folder_moved_away_and_replaced_by_a_link_during_the_run_changes_nothing) {
    Folders f;
    write_bytes(f.drive / "IN.TXT", "inside");
    sim::Machine machine(config_for(f.drive));  // the drive is opened here, once
    const fs::path moved = f.top / "drive.moved";
    fs::rename(f.drive, moved);
    fs::create_directory_symlink(f.outside, f.drive);

    const std::vector<Answer> a = probe(machine, moved, {{Op::read, "IN.TXT"}, {Op::create, "NEW.BIN"}});
    EXPECT_FALSE(a[0].failed);
    EXPECT_EQ(a[0].bytes, "inside");
    EXPECT_FALSE(a[1].failed);
    EXPECT_TRUE(fs::exists(moved / "NEW.BIN"));
    EXPECT_FALSE(fs::exists(f.outside / "NEW.BIN"));
    EXPECT_FALSE(fs::exists(f.outside / dos_probe::result_file));
}

TEST(DriveConfinement, a_file_with_a_second_hard_link_is_read_only_and_never_emptied) {
    Folders f;
    fs::create_hard_link(f.outside / "SECRET.TXT", f.drive / "HARD.TXT");
    // Not even opened for writing: the kernel would say so on closing it.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (f.outside / "SECRET.TXT").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    const std::vector<Answer> a =
        probe(f.drive, {{Op::read, "HARD.TXT"}, {Op::read_write, "HARD.TXT"}, {Op::create, "hard.txt"}});
    EXPECT_FALSE(a[0].failed);
    EXPECT_EQ(a[0].bytes, outside_text) << "reading it is harmless";
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(a[i].failed) << i;
        EXPECT_EQ(a[i].ax, error_access_denied) << i;
    }
    EXPECT_EQ(read_text(f.outside / "SECRET.TXT"), outside_text);
    char event[sizeof(struct inotify_event) + NAME_MAX + 1];
    EXPECT_LT(read(watch, event, sizeof event), 0) << "the file outside was opened for writing";
    close(watch);
}

// Shrinks the program's block to 64 KiB, writes an 'M' MCB of FFFFh
// paragraphs over the free block after it (the next MCB would be itself),
// then calls `call` (AH, BX, ES as given); exits with AL = the error code,
// or FFh when the call did not fail.
Bytes destroy_the_chain_then(uint8_t function, uint16_t bx, bool es_is_psp) {
    Bytes code = {0xB4, 0x4A, 0xBB, 0x00, 0x10, 0xCD, 0x21};             // mov ah,4Ah; mov bx,1000h; int 21h
    tiny_com::append(code, {0x8C, 0xC8, 0x05, 0x00, 0x10, 0x8E, 0xC0});  // mov ax,cs; add ax,1000h; mov es,ax
    tiny_com::append(code, {0x26, 0xC6, 0x06, 0x00, 0x00, 'M'});         // mov byte es:[0],'M'
    tiny_com::append(code, {0x26, 0xC7, 0x06, 0x01, 0x00, 0x00, 0x00});  // mov word es:[1],0 (free)
    tiny_com::append(code, {0x26, 0xC7, 0x06, 0x03, 0x00, 0xFF, 0xFF});  // mov word es:[3],FFFFh
    if (es_is_psp) tiny_com::append(code, {0x8C, 0xC8, 0x8E, 0xC0});     // mov ax,cs; mov es,ax
    tiny_com::append(code, {0xB4, function, 0xBB});
    tiny_com::append(code, tiny_com::imm16(bx));
    tiny_com::append(code, {0xCD, 0x21, 0x72, 0x02, 0xB0, 0xFF, 0xB4, 0x4C, 0xCD, 0x21});  // jc +2; mov al,FFh; exit
    return code;
}

TEST(DosMemory, a_chain_whose_mcb_wraps_onto_itself_is_error_7_not_a_hang) {
    Folders f;
    struct Case {
        const char* what;
        uint8_t function;
        uint16_t bx;
        bool es_is_psp;
    };
    const Case cases[] = {
        {"48h allocate walks onto it", sim::dos_allocate_memory, 0x10, false},
        {"4Ah grows the program's block into it", sim::dos_set_memory_block_size, 0x2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine machine(config_for(f.drive));
        const pc98run::ComRunResult r =
            pc98run::run_com(machine, destroy_the_chain_then(c.function, c.bx, c.es_is_psp), {}, {});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.exit_code, error_arena_destroyed);
    }
}

// A reader told to save to NUL reads the chip, writes nothing on the host
// and ends as after any good save.
TEST(DosDevices, a_reader_saving_to_nul_succeeds_and_writes_nothing_on_the_host) {
    Folders f;
    sim::MachineConfig config = config_for(f.drive);
    config.pci_functions = {testing_support::realtek_card};
    sim::Machine machine(config);
    machine.socket().set_chip(sim::make_chip("27c512", {}));
    const std::string program = read_text(fs::path(PC98_DOS_DIR) / "EPDMP512.COM");
    ASSERT_FALSE(program.empty());
    for (const char* name : {"NUL", "nul.bin"}) {
        SCOPED_TRACE(name);
        machine.keyboard().press_later("\r");
        const pc98run::ComRunResult r = pc98run::run_com(machine, Bytes(program.begin(), program.end()), {name}, {});
        EXPECT_EQ(r.exit_code, 0) << r.error;
        EXPECT_TRUE(fs::is_empty(f.drive));
    }
}

TEST(DosFiles, a_write_past_what_a_fat_drive_can_hold_is_a_full_disk_not_a_huge_host_file) {
    Folders f;
    // Create BIG.BIN, seek to the position from the start, write 16 bytes;
    // exit with AL = the bytes written (CF clear), FFh when a call failed.
    struct Case {
        const char* what;
        uint32_t position;
        std::optional<uint64_t> disk_free;
        uint8_t written;
    };
    const Case cases[] = {
        {"at 4 GiB - 16", 0xFFFFFFF0u, std::nullopt, 0},
        {"at 4 GiB - 16 with a terabyte free", 0xFFFFFFF0u, uint64_t{1} << 40, 0},
        {"past the 2 GiB a FAT16 drive shows", 0x7FFF0000u, std::nullopt, 0},
        {"at 1 MiB", 0x00100000u, std::nullopt, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mov ah,3Ch; xor cx,cx; mov dx,name; int 21h; jc fail; mov bx,ax
        Bytes code = {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0, 0, 0xCD, 0x21, 0x72, 0, 0x89, 0xC3};
        // mov ax,4200h; mov cx,high; mov dx,low; int 21h; jc fail
        tiny_com::append(code, {0xB8, 0x00, 0x42, 0xB9});
        tiny_com::append(code, tiny_com::imm16(static_cast<uint16_t>(c.position >> 16)));
        code.push_back(0xBA);
        tiny_com::append(code, tiny_com::imm16(static_cast<uint16_t>(c.position)));
        tiny_com::append(code, {0xCD, 0x21, 0x72, 0});
        const size_t seek_jump = code.size();
        // mov ah,40h; mov cx,16; mov dx,100h; int 21h; jc fail
        tiny_com::append(code, {0xB4, 0x40, 0xB9, 0x10, 0x00, 0xBA, 0x00, 0x01, 0xCD, 0x21, 0x72, 0});
        const size_t write_jump = code.size();
        tiny_com::append(code, {0xB4, 0x4C, 0xCD, 0x21});  // exit with AL = bytes written
        const size_t fail = code.size();
        tiny_com::append(code, tiny_com::exit_with(0xFF));
        const size_t name = code.size();
        for (char ch : std::string("BIG.BIN")) code.push_back(static_cast<uint8_t>(ch));
        code.push_back(0);
        code[5] = static_cast<uint8_t>(tiny_com::origin + name);
        code[6] = static_cast<uint8_t>((tiny_com::origin + name) >> 8);
        code[10] = static_cast<uint8_t>(fail - 11);
        code[seek_jump - 1] = static_cast<uint8_t>(fail - seek_jump);
        code[write_jump - 1] = static_cast<uint8_t>(fail - write_jump);

        sim::MachineConfig config = config_for(f.drive);
        config.disk_free_bytes = c.disk_free;
        sim::Machine machine(config);
        const pc98run::ComRunResult r = pc98run::run_com(machine, code, {}, {});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.exit_code, c.written);
        const uint64_t expected_size = c.written ? c.position + c.written : 0;
        EXPECT_EQ(fs::file_size(f.drive / "BIG.BIN"), expected_size);
    }
}

}  // namespace
