// The CPU under pc98run answers as a 386 in real mode does, where the CPU
// emulator alone would not: the faults it would miss or abort on, the wait
// port's REP OUTSB going down, the HLT and the INT it would misread, and code
// that DOS overwrites running new. Tiny guests, run in process.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <fstream>

#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/real_mode_decode.h"
#include "pc98run/run_com.h"
#include "sim/broken_run.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

namespace {

using tiny_com::append;
using tiny_com::Bytes;
using tiny_com::exit_with;

struct Ran {
    pc98run::ComRunResult result;
    uint64_t wait_writes = 0;
    uint16_t psp = 0;
};

Ran run_in(const std::filesystem::path& drive, const Bytes& com, const char* cpu = "ideal",
           std::vector<uint8_t>* memory_after = nullptr) {
    pc98run::CommandLine line = pc98run::parse_command_line({"--cpu", cpu, "T.COM"});
    line.options.drive = drive;
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    Ran ran;
    ran.result = pc98run::run_com(*machine, com, {}, {});
    ran.wait_writes = machine->stats().wait_writes;
    ran.psp = machine->psp_segment();
    if (memory_after)
        memory_after->assign(machine->memory().data(), machine->memory().data() + sim::Memory::size_bytes);
    return ran;
}

Ran run(const Bytes& com, const char* cpu = "ideal", std::vector<uint8_t>* memory_after = nullptr) {
    const testing_support::TempFolder drive;
    return run_in(drive.path(), com, cpu, memory_after);
}

constexpr uint8_t nop = 0x90;
const Bytes one_wait_write = {0xE6, 0x5F};  // out 5Fh,al: the run shows it went this far

std::string hex4(uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

// A real-mode .COM runs at offset 100h of its segment; messages name CS:IP.
std::string at_offset(uint16_t offset) {
    char text[8];
    snprintf(text, sizeof text, ":%04X", offset);
    return text;
}

struct FaultCase {
    const char* name;
    Bytes faulting;  // comes after one wait-port write, at offset 102h
};

// Instructions the CPU raises invalid opcode for, which the CPU emulator
// would abort the host process translating. They fault where they stand,
// after what came before them in the same block has run.
TEST(CpuFidelity, far_transfers_through_a_register_and_misused_lock_are_invalid_opcodes) {
    const FaultCase cases[] = {
        {"call far ax", {0xFF, 0xD8}},
        {"call far sp", {0xFF, 0xDC}},
        {"jmp far ax", {0xFF, 0xE8}},
        {"jmp far sp", {0xFF, 0xEC}},
        {"call far eax", {0x66, 0xFF, 0xD8}},
        {"jmp far with cs: and a32", {0x2E, 0x67, 0xFF, 0xE8}},
        {"rep call far sp", {0xF3, 0xFF, 0xDC}},
        {"lock call far ax", {0xF0, 0xFF, 0xD8}},
        {"lock cmp [bx],al", {0xF0, 0x38, 0x07}},
        {"lock cmp word [bx],1", {0xF0, 0x83, 0x3F, 0x01}},
        {"lock cmpsb", {0xF0, 0xA6}},
        {"lock bts ax,ax", {0xF0, 0x0F, 0xAB, 0xC0}},
        {"lock bt eax,5 with o32", {0x66, 0xF0, 0x0F, 0xBA, 0xE0, 0x05}},
        {"lock add ax,bx (no memory operand)", {0xF0, 0x01, 0xD8}},
        {"lock nop", {0xF0, nop}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes com = one_wait_write;
        append(com, c.faulting);
        append(com, exit_with(0));
        const Ran ran = run(com);
        EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
        EXPECT_NE(ran.result.error.find("invalid opcode at"), std::string::npos) << ran.result.error;
        EXPECT_NE(ran.result.error.find(at_offset(0x102) + " (bytes"), std::string::npos) << ran.result.error;
        EXPECT_EQ(ran.wait_writes, 1u);
        EXPECT_EQ(ran.result.instructions, 2u);  // the OUT, and the one that faulted
    }
}

// Breakpoints in the debug registers crash the CPU emulator: a write to DR7
// (or DR5, its alias) breaks the run off before it runs. The others run.
TEST(CpuFidelity, a_write_to_the_debug_control_register_breaks_the_run_off) {
    for (const Bytes& mov : {Bytes{0x0F, 0x23, 0xFF}, Bytes{0x67, 0x64, 0x0F, 0x23, 0xFF}, Bytes{0x0F, 0x23, 0xE8}}) {
        SCOPED_TRACE(testing::PrintToString(mov));
        Bytes com = {0x66, 0xBF, 0xFF, 0x00, 0x00, 0x00};  // mov edi,0FFh: every local and global enable
        append(com, mov);
        append(com, exit_with(0));
        const Ran ran = run(com);
        EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
        EXPECT_NE(ran.result.error.find("debug registers' breakpoints are not emulated (MOV DR7 at"), std::string::npos)
            << ran.result.error;
        EXPECT_NE(ran.result.error.find(at_offset(0x106)), std::string::npos) << ran.result.error;
    }
    Bytes com = {0x66, 0xBF, 0x00, 0x10, 0x00, 0x00, 0x0F, 0x23, 0xC7, 0x0F, 0x23, 0xF7};  // mov dr0,edi; mov dr6,edi
    append(com, exit_with(0));
    EXPECT_EQ(run(com).result.exit_code, 0);
}

TEST(CpuFidelity, lock_before_a_read_modify_write_of_memory_runs) {
    // mov bx,200h; lock add [bx],ax; lock inc byte [bx]; lock xchg [bx],al;
    // lock bts word [bx],1; lock not byte [bx]; then exit 0
    Bytes com = {0xBB, 0x00, 0x02, 0xF0, 0x01, 0x07, 0xF0, 0xFE, 0x07, 0xF0,
                 0x86, 0x07, 0xF0, 0x0F, 0xBA, 0x2F, 0x01, 0xF0, 0xF6, 0x17};
    append(com, exit_with(0));
    const Ran ran = run(com);
    EXPECT_EQ(ran.result.error, "");
    EXPECT_EQ(ran.result.exit_code, 0);
}

// A 32-bit near jump can take EIP above FFFFh, where the CPU emulator goes
// on; the CPU faults at the jump. The code there divides by zero, and the
// INT 21h just below the IP's low 16 bits must not be taken for it.
TEST(CpuFidelity, a_jump_that_leaves_the_code_segment_is_a_general_protection_fault) {
    Bytes com = {0x8C, 0xC8, 0x05, 0x00, 0x10, 0x8E, 0xD8,  // mov ax,cs; add ax,1000h; mov ds,ax
                 0xC7, 0x06, 0x1A, 0x01, 0xF6, 0xF1,        // mov word [11Ah],0F1F6h: div cl at CS:1011Ah
                 0xB1, 0x00,                                // mov cl,0
                 0xB8, 0x07, 0x4C,                          // mov ax,4C07h
                 0x66, 0xE9};                               // at 112h: jmp dword 1011Ah
    append(com, tiny_com::imm32(0x1011A - 0x118));
    append(com, {0xCD, 0x21});  // at 118h: int 21h (exit 7), just below IP 11Ah
    ASSERT_EQ(com.size(), 0x11Au - tiny_com::origin);
    const Ran ran = run(com);
    EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
    EXPECT_NE(ran.result.error.find("CPU exception 0Dh (general protection) at"), std::string::npos)
        << ran.result.error;
    EXPECT_NE(ran.result.error.find(at_offset(0x112)), std::string::npos) << ran.result.error;
}

// push 6E69h; jmp sp: at FFFCh, 69 6E 00 00 00 is IMUL BP,[BP+0],0, whose
// last byte lies past FFFFh. The CPU faults on it.
TEST(CpuFidelity, an_instruction_that_runs_past_the_segments_end_is_a_general_protection_fault) {
    const Ran ran = run({0x68, 0x69, 0x6E, 0xFF, 0xE4});
    EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
    EXPECT_NE(ran.result.error.find("CPU exception 0Dh (general protection) at"), std::string::npos)
        << ran.result.error;
    EXPECT_NE(ran.result.error.find(at_offset(0xFFFC)), std::string::npos) << ran.result.error;
}

// The translator fetches an immediate that crosses a page boundary twice
// more, as two aligned halves. Here the first half reads FF D8, CALL FAR AX,
// and must not be taken for an instruction of its own.
TEST(CpuFidelity, an_immediate_across_a_page_boundary_stays_part_of_its_instruction) {
    constexpr uint32_t page_bytes = 4096;
    const uint16_t psp = run(exit_with(0)).psp;
    uint32_t boundary = page_bytes - (static_cast<uint32_t>(psp) * 16) % page_bytes;  // offset of the next page
    if (boundary < tiny_com::origin + 16) boundary += page_bytes;
    Bytes com(boundary - 3 - tiny_com::origin, nop);
    append(com, {0x81, 0xFF, 0xD8, 0x12});  // cmp di,12D8h, its immediate from the page's last byte
    append(com, exit_with(0));
    const Ran ran = run(com);
    EXPECT_EQ(ran.result.error, "");
    EXPECT_EQ(ran.result.exit_code, 0);
}

TEST(CpuFidelity, a_divide_error_just_after_the_bytes_of_int_0_is_a_divide_error) {
    // mov cl,0; mov ax,00CDh (its last bytes read CD 00); div cl
    const Bytes com = {0xB1, 0x00, 0xB8, 0xCD, 0x00, 0xF6, 0xF1};
    const Ran ran = run(com);
    EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
    EXPECT_NE(ran.result.error.find("CPU exception 00h (divide error) at"), std::string::npos) << ran.result.error;
    EXPECT_NE(ran.result.error.find(at_offset(0x105)), std::string::npos) << ran.result.error;
}

TEST(CpuFidelity, int_n_after_prefixes_is_still_the_service) {
    const Bytes com = {0xB8, 0x2A, 0x4C, 0x2E, 0xCD, 0x21};  // mov ax,4C2Ah; cs: int 21h
    EXPECT_EQ(run(com).result.exit_code, 0x2A);
}

TEST(CpuFidelity, hlt_halts_with_or_without_a_prefix) {
    for (const Bytes& hlt : {Bytes{0xF4}, Bytes{0x66, 0xF4}, Bytes{0x2E, 0x66, 0xF4}}) {
        Bytes com = {nop};
        append(com, hlt);
        const Ran ran = run(com);
        EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
        EXPECT_NE(ran.result.error.find("the program halted (HLT at"), std::string::npos) << ran.result.error;
        EXPECT_NE(ran.result.error.find(at_offset(0x101)), std::string::npos) << ran.result.error;
    }
}

// std (or cld); mov cx,N; mov dx,5Fh; mov si,S; rep outsb; mov ax,si;
// mov ah,4Ch; int 21h: the exit code is SI's low byte after the writes.
TEST(CpuFidelity, the_wait_port_rep_outsb_steps_si_by_the_direction_flag) {
    struct Case {
        bool down;
        uint16_t si;
        uint16_t writes;
        uint16_t si_after;
    };
    const Case cases[] = {
        {false, 0x1000, 300, 0x1000 + 300}, {true, 0x1000, 300, 0x1000 - 300}, {true, 0x0005, 10, 0xFFFB},
        {false, 0xFFFA, 10, 0x0004},        {true, 0x0042, 0, 0x0042},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "std" : "cld") << " si=" << c.si << " cx=" << c.writes);
        Bytes com = {static_cast<uint8_t>(c.down ? 0xFD : 0xFC), 0xB9};
        append(com, tiny_com::imm16(c.writes));
        append(com, {0xBA, 0x5F, 0x00, 0xBE});
        append(com, tiny_com::imm16(c.si));
        append(com, {0xF3, 0x6E, 0x89, 0xF0, 0xB4, 0x4C, 0xCD, 0x21});
        const Ran ran = run(com);
        EXPECT_EQ(ran.result.exit_code, c.si_after & 0xFF) << ran.result.error;
        EXPECT_EQ(ran.wait_writes, c.writes);
        EXPECT_EQ(ran.result.instructions, 4u + (c.writes + 1u) + 3u);
    }
}

// Code that already ran is read over by DOS (3Fh) and called again: the new
// code runs, not what the CPU emulator translated before.
TEST(CpuFidelity, code_that_dos_reads_over_runs_new) {
    const testing_support::TempFolder temp;
    const std::filesystem::path& drive = temp.path();
    std::ofstream(drive / "CODE.BIN", std::ios::binary) << "\xB0\x10\xC3";  // mov al,10h; ret

    constexpr uint16_t routine = 0x125;
    constexpr uint16_t name = 0x128;
    const Bytes com = {
        0xE8,
        0x22,
        0x00,  // 100: call 125h       AL=1
        0x89,
        0xC7,  // 103: mov di,ax
        0xB8,
        0x00,
        0x3D,  // 105: mov ax,3D00h
        0xBA,
        static_cast<uint8_t>(name),
        name >> 8,  // mov dx,name
        0xCD,
        0x21,  // 10B: int 21h        open
        0x89,
        0xC3,  // 10D: mov bx,ax
        0xB4,
        0x3F,  // 10F: mov ah,3Fh
        0xB9,
        0x03,
        0x00,  // 111: mov cx,3
        0xBA,
        static_cast<uint8_t>(routine),
        routine >> 8,  // mov dx,routine
        0xCD,
        0x21,  // 117: int 21h        read over the routine
        0xE8,
        0x09,
        0x00,  // 119: call 125h       AL=10h if it runs new
        0x01,
        0xF8,  // 11C: add ax,di
        0xB4,
        0x4C,  // 11E: mov ah,4Ch
        0xCD,
        0x21,  // 120: int 21h        exit with AL
        nop,
        nop,
        nop,  // 122
        0xB0,
        0x01,
        0xC3,  // 125: mov al,1; ret
        'C',
        'O',
        'D',
        'E',
        '.',
        'B',
        'I',
        'N',
        0,  // 128
    };
    ASSERT_EQ(com[routine - tiny_com::origin], 0xB0);
    ASSERT_EQ(com[name - tiny_com::origin], 'C');
    const Ran ran = run_in(drive, com);
    EXPECT_EQ(ran.result.error, "");
    EXPECT_EQ(ran.result.exit_code, 0x10 + 1);
}

// A store into the block of code that is running (the bytes of an
// instruction still to come, or of one already run) makes the CPU emulator
// abandon the storing instruction and run it again; a 386 runs it once. So
// each guest counts every instruction once, and the instruction limit stops
// each one before the instruction that a 386 would run next.
TEST(CpuFidelity, a_store_into_the_running_block_is_one_instruction) {
    struct Case {
        const char* name;
        Bytes com;                    // ends with mov ax,4C00h; int 21h
        std::vector<uint16_t> steps;  // the offset of each instruction a 386 runs, in order
    };
    const Bytes inc_ax5 = {0x40, 0x40, 0x40, 0x40, 0x40};
    const std::vector<uint16_t> store_then_incs = {0x100, 0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C, 0x10F};
    Case cases[] = {
        // 100: mov byte [cs:10Bh],90h  106: inc ax x5  10B: inc bx, stored over with a NOP  10C: exit
        {"a byte over an instruction to come", {0x2E, 0xC6, 0x06, 0x0B, 0x01, nop}, store_then_incs},
        // 100: mov byte [cs:106h],40h, over the first inc ax (the same byte), which has run
        {"a byte over an instruction that has run", {0x2E, 0xC6, 0x06, 0x06, 0x01, 0x40}, store_then_incs},
        // 100: mov ax,21CDh  103: mov sp,112h  106: push ax, over the int 21h at 110h (the same bytes)
        // 107: inc bx x6  10D: exit
        {"a push over the block's INT",
         {0xB8, 0xCD, 0x21, 0xBC, 0x12, 0x01, 0x50, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43},
         {0x100, 0x103, 0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C, 0x10D, 0x110}},
        // 100: mov di,100h  103: mov cx,3  106: mov al,0BFh  108: rep stosb over the mov di (its own
        // first byte first), each iteration and the pass that finds CX zero  10A: exit
        {"rep stosb over the block it ends",
         {0xBF, 0x00, 0x01, 0xB9, 0x03, 0x00, 0xB0, 0xBF, 0xF3, 0xAA},
         {0x100, 0x103, 0x106, 0x108, 0x108, 0x108, 0x108, 0x10A, 0x10D}},
        // The same with DI=200h: no code there
        {"rep stosb elsewhere",
         {0xBF, 0x00, 0x02, 0xB9, 0x03, 0x00, 0xB0, 0xBF, 0xF3, 0xAA},
         {0x100, 0x103, 0x106, 0x108, 0x108, 0x108, 0x108, 0x10A, 0x10D}},
        // 100: mov cx,3  103: loop 103h, a branch to itself  105: exit
        {"a loop on itself", {0xB9, 0x03, 0x00, 0xE2, 0xFE}, {0x100, 0x103, 0x103, 0x103, 0x105, 0x108}},
    };
    cases[0].com.insert(cases[0].com.end(), inc_ax5.begin(), inc_ax5.end());
    cases[0].com.push_back(0x43);
    cases[1].com.insert(cases[1].com.end(), inc_ax5.begin(), inc_ax5.end());
    cases[1].com.push_back(0x43);
    for (Case& c : cases) append(c.com, exit_with(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::TempFolder drive;
        for (uint64_t limit = 1; limit <= c.steps.size(); ++limit) {
            SCOPED_TRACE(testing::Message() << "--max-instructions " << limit);
            pc98run::CommandLine line = pc98run::parse_command_line({"T.COM"});
            line.options.drive = drive.path();
            std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
            const pc98run::ComRunResult result = pc98run::run_com(*machine, c.com, {}, {limit});
            EXPECT_EQ(result.instructions, limit);
            if (limit == c.steps.size()) {
                EXPECT_EQ(result.exit_code, 0) << result.error;
            } else {
                EXPECT_NE(result.error.find("the program stopped at " + hex4(machine->psp_segment()) +
                                            at_offset(c.steps[limit])),
                          std::string::npos)
                    << result.error;
            }
        }
    }
}

// Small guests that a 386 (or the profile's CPU) stops, each with the line
// the run breaks off with. Each faulting instruction comes after one
// wait-port write and a set-up; the memory it would have written is as it
// was.
struct StoppedGuest {
    const char* name;
    const char* cpu;
    Bytes setup;     // after the wait-port write, at 102h
    Bytes faulting;  // right after the set-up
    const char* line;
};

TEST(CpuFidelity, a_386_stops_these_guests_with_its_fault_and_vector) {
    const StoppedGuest guests[] = {
        {"a byte past FFFFh by a 32-bit offset",
         "ideal",
         {0x66, 0xBB, 0x00, 0x00, 0x01, 0x00},
         {0x67, 0x8A, 0x03},
         "CPU exception 0Dh (general protection) at %s: a byte at DS:00010000 runs past the segment's end"},
        {"a word at FFFFh",
         "ideal",
         {0xBB, 0xFF, 0xFF},
         {0x8B, 0x07},
         "CPU exception 0Dh (general protection) at %s: a word at DS:FFFF runs past the segment's end"},
        {"a dword at FFFDh",
         "ideal",
         {0xBB, 0xFD, 0xFF},
         {0x66, 0x8B, 0x07},
         "CPU exception 0Dh (general protection) at %s: a dword at DS:FFFD runs past the segment's end"},
        {"a word written at FFFFh through ES",
         "ideal",
         {0xBF, 0xFF, 0xFF},
         {0x26, 0x89, 0x05},
         "CPU exception 0Dh (general protection) at %s: a word at ES:FFFF runs past the segment's end"},
        {"a 32-bit offset write at FFFFFFF8h",
         "ideal",
         {0x66, 0xBB, 0xF8, 0xFF, 0xFF, 0xFF},
         {0x67, 0x88, 0x03},
         "CPU exception 0Dh (general protection) at %s: a byte at DS:FFFFFFF8 runs past the segment's end"},
        {"a32 rep stosb at EDI=100000h",
         "ideal",
         {0x66, 0xBF, 0x00, 0x00, 0x10, 0x00, 0x66, 0xB9, 0x10, 0x00, 0x00, 0x00},
         {0xF3, 0x67, 0xAA},
         "CPU exception 0Dh (general protection) at %s: a byte at ES:00100000 runs past the segment's end"},
        {"an FPU load of a dword past FFFFh by a 32-bit offset",
         "ideal",
         {0x66, 0xBB, 0x00, 0x00, 0x01, 0x00},
         {0x67, 0xD9, 0x03},
         "CPU exception 0Dh (general protection) at %s: a dword at DS:00010000 runs past the segment's end"},
        {"an FPU store of a double at FFFCh",
         "ideal",
         {0xBB, 0xFC, 0xFF},
         {0xDD, 0x17},
         "CPU exception 0Dh (general protection) at %s: 8 bytes at DS:FFFC runs past the segment's end"},
        {"a word at SS:FFFF through BP",
         "ideal",
         {0xBD, 0xFF, 0xFF},
         {0x8B, 0x46, 0x00},
         "CPU exception 0Ch (stack fault) at %s: a word at SS:FFFF runs past the segment's end"},
        {"a pop at SP=FFFFh",
         "ideal",
         {0xBC, 0xFF, 0xFF},
         {0x58},
         "CPU exception 0Ch (stack fault) at %s: a word at SS:FFFF runs past the segment's end"},
        {"a dword push at SP=2",
         "ideal",
         {0xBC, 0x02, 0x00},
         {0x66, 0x50},
         "CPU exception 0Ch (stack fault) at %s: a dword at SS:FFFE runs past the segment's end"},
        {"push with SP=1",
         "ideal",
         {0xBC, 0x01, 0x00},
         {0x50},
         "the CPU shuts down at %s: a push with SP=1 puts a word at SS:FFFF, past the stack segment's end, and "
         "the fault's own frame cannot be pushed either"},
        {"SYSCALL",
         "pentium-133",
         {},
         {0x0F, 0x05},
         "invalid opcode at %s (bytes 0F 05 B8 00): SYSCALL is on none of the 386, the 486 and the Pentium, and "
         "the CPU is a Pentium (--cpu)"},
        {"RDTSC under a 486 profile",
         "486-25",
         {},
         {0x0F, 0x31},
         "invalid opcode at %s (bytes 0F 31 B8 00): RDTSC came with the Pentium, and the CPU is a 486 (--cpu)"},
        {"CMPXCHG8B under a 486 profile",
         "486dx2-66",
         {},
         {0x0F, 0xC7, 0x0F},
         "invalid opcode at %s (bytes 0F C7 0F B8): CMPXCHG8B came with the Pentium, and the CPU is a 486 (--cpu)"},
        {"BSWAP under the default profile",
         "ideal",
         {},
         {0x66, 0x0F, 0xC8},
         "invalid opcode at %s (bytes 66 0F C8 B8): BSWAP came with the 486, and the CPU is a 386 (--cpu)"},
        {"XADD under the default profile",
         "ideal",
         {},
         {0x0F, 0xC1, 0x07},
         "invalid opcode at %s (bytes 0F C1 07 B8): XADD came with the 486, and the CPU is a 386 (--cpu)"},
    };
    for (const StoppedGuest& g : guests) {
        SCOPED_TRACE(g.name);
        Bytes com = one_wait_write;
        append(com, g.setup);
        const uint16_t at = static_cast<uint16_t>(tiny_com::origin + com.size());
        append(com, g.faulting);
        append(com, exit_with(0));
        std::vector<uint8_t> before, after;
        run(exit_with(0), g.cpu, &before);
        const Ran ran = run(com, g.cpu, &after);
        char line[400];
        snprintf(line, sizeof line, g.line, (hex4(ran.psp) + at_offset(at)).c_str());
        EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
        EXPECT_EQ(ran.result.error, line);
        EXPECT_EQ(ran.wait_writes, 1u);
        // The program's image aside, memory is as a run that only exits leaves it.
        const uint32_t image = static_cast<uint32_t>(ran.psp) * 16 + tiny_com::origin;
        for (uint32_t i = 0; i < com.size(); ++i) after[image + i] = before[image + i];
        EXPECT_TRUE(after == before) << "the faulting instruction wrote memory";
    }
}

// The stack check keeps ESP between instructions: each way of setting SP
// must be seen. A push leaves SP=FFFCh known; then SP becomes FFFFh another
// way, and the next pop must fault.
TEST(CpuFidelity, each_way_of_setting_sp_is_seen_by_the_stack_check) {
    const struct {
        const char* name;
        Bytes sets_sp;
    } ways[] = {
        {"add sp,3", {0x83, 0xC4, 0x03}},
        {"inc sp three times", {0x44, 0x44, 0x44}},
        {"mov sp,FFFFh", {0xBC, 0xFF, 0xFF}},
        {"mov esp,eax", {0x66, 0xB8, 0xFF, 0xFF, 0x00, 0x00, 0x66, 0x89, 0xC4}},
        {"xchg ax,sp", {0xB8, 0xFF, 0xFF, 0x94}},
        {"lea sp,[bx-1]", {0x31, 0xDB, 0x8D, 0x67, 0xFF}},
        {"mov sp,[bx]", {0xBB, 0x00, 0x02, 0xC7, 0x07, 0xFF, 0xFF, 0x8B, 0x27}},
        {"pop sp", {0xB8, 0xFF, 0xFF, 0x50, 0x5C}},
        {"leave with bp=FFFDh", {0xBD, 0xFD, 0xFF, 0xC7, 0x46, 0x00, 0x00, 0x00, 0xC9}},
        {"lss sp,[bx]", {0xBB, 0x00, 0x02, 0xC7, 0x07, 0xFF, 0xFF, 0x8C, 0x57, 0x02, 0x0F, 0xB2, 0x27}},
        {"call, then ret 3", {0xE8, 0x02, 0x00, 0xEB, 0x03, 0xC2, 0x03, 0x00}},  // call over a jmp to the pop
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        Bytes com = {0x50};  // push ax: SP=FFFCh
        append(com, w.sets_sp);
        const uint16_t at = static_cast<uint16_t>(tiny_com::origin + com.size());
        append(com, {0x58});  // pop ax at SP=FFFFh
        append(com, exit_with(0));
        const Ran ran = run(com);
        EXPECT_EQ(ran.result.exit_code, sim::broken_run_exit_code);
        EXPECT_EQ(ran.result.error, "CPU exception 0Ch (stack fault) at " + hex4(ran.psp) + at_offset(at) +
                                        ": a word at SS:FFFF runs past the segment's end");
    }
}

// Right at the limits, and under a CPU that has them, the same instructions run.
TEST(CpuFidelity, accesses_up_to_the_segments_end_and_the_profiles_own_instructions_run) {
    const struct {
        const char* name;
        const char* cpu;
        Bytes code;
    } runs[] = {
        {"a word at FFFEh", "ideal", {0xBB, 0xFE, 0xFF, 0x8B, 0x07}},
        {"a byte at FFFFh", "ideal", {0xBB, 0xFF, 0xFF, 0x8A, 0x07}},
        {"a dword at FFFCh by a 32-bit offset", "ideal", {0x66, 0xBB, 0xFC, 0xFF, 0x00, 0x00, 0x67, 0x66, 0x8B, 0x03}},
        {"a word at 16-bit BX+SI wrapping to 0", "ideal", {0xBB, 0xFF, 0xFF, 0xBE, 0x01, 0x00, 0x8B, 0x00}},
        {"push with SP=2", "ideal", {0xBC, 0x02, 0x00, 0x50, 0xBC, 0xFE, 0xFF}},
        {"rep movsw with CX=0 at SI=FFFFh", "ideal", {0xBE, 0xFF, 0xFF, 0x31, 0xC9, 0xF3, 0xA5}},
        {"BSWAP under a 486", "486-25", {0x66, 0x0F, 0xC8}},
        {"RDTSC and CPUID under a Pentium", "pentium-133", {0x0F, 0x31, 0x66, 0x31, 0xC0, 0x0F, 0xA2}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        Bytes com = r.code;
        append(com, exit_with(0));
        const Ran ran = run(com, r.cpu);
        EXPECT_EQ(ran.result.error, "");
        EXPECT_EQ(ran.result.exit_code, 0);
    }
}

struct Shape {
    Bytes bytes;
    int length;
    bool invalid;
};

TEST(RealModeDecode, lengths_and_invalid_opcodes) {
    const Shape shapes[] = {
        {{0x90}, 1, false},
        {{0x8B, 0x46, 0x02}, 3, false},                    // mov ax,[bp+2]
        {{0x8B, 0x06, 0x34, 0x12}, 4, false},              // mov ax,[1234h]
        {{0x8B, 0x87, 0x34, 0x12}, 4, false},              // mov ax,[bx+1234h]
        {{0x67, 0x8B, 0x04, 0x24}, 4, false},              // mov ax,[esp]
        {{0x67, 0x8B, 0x04, 0x25, 0, 0, 0, 0}, 8, false},  // mov ax,[disp32] through SIB
        {{0x67, 0x8B, 0x05, 0, 0, 0, 0}, 7, false},        // mov ax,[disp32]
        {{0x67, 0x8B, 0x44, 0x24, 0x08}, 5, false},        // mov ax,[esp+8]
        {{0x67, 0x8B, 0x80, 0, 0, 0, 0}, 7, false},        // mov ax,[eax+disp32]
        {{0x66, 0xB8, 1, 2, 3, 4}, 6, false},              // mov eax,imm32
        {{0x66, 0x81, 0xC3, 1, 2, 3, 4}, 7, false},        // add ebx,imm32
        {{0x81, 0x06, 0x34, 0x12, 1, 2}, 6, false},        // add word [1234h],imm16
        {{0xF6, 0x06, 0x34, 0x12, 0x80}, 5, false},        // test byte [1234h],80h
        {{0xF7, 0xE3}, 2, false},                          // mul bx: no immediate
        {{0x9A, 1, 2, 3, 4}, 5, false},                    // call far ptr16:16
        {{0x66, 0xEA, 1, 2, 3, 4, 5, 6}, 8, false},        // jmp far ptr16:32
        {{0xA1, 1, 2}, 3, false},                          // mov ax,[moffs16]
        {{0x67, 0xA1, 1, 2, 3, 4}, 6, false},              // mov ax,[moffs32]
        {{0xC8, 1, 2, 3}, 4, false},                       // enter
        {{0x0F, 0x84, 1, 2}, 4, false},                    // jz rel16
        {{0x66, 0x0F, 0x84, 1, 2, 3, 4}, 7, false},        // jz rel32
        {{0x0F, 0xBA, 0xE0, 5}, 4, false},                 // bt ax,5
        {{0x0F, 0x20, 0x06}, 3, false},                    // mov esi,cr0: mod ignored
        {{0x0F, 0x3A, 0x0F, 0xC1, 8}, 5, false},           // palignr: three-byte opcode, imm8
        {{0xF3, 0xA4}, 2, false},                          // rep movsb
        {{0xFF, 0x1E, 0x34, 0x12}, 4, false},              // call far [1234h]
        {{0xFF, 0xD8}, 2, true},                           // call far ax
        {{0x26, 0x66, 0xFF, 0xED}, 4, true},               // jmp far ebp
        {{0xF0, 0x00, 0x07}, 3, false},                    // lock add [bx],al
        {{0xF0, 0x00, 0xC0}, 3, true},                     // lock add al,al
        {{0xF0, 0x83, 0x3F, 1}, 4, true},                  // lock cmp word [bx],1
        {{0xF0, 0x83, 0x07, 1}, 4, false},                 // lock add word [bx],1
        {{0xF0, 0xF7, 0x17}, 3, false},                    // lock not word [bx]
        {{0xF0, 0xF7, 0x37}, 3, true},                     // lock div word [bx]
        {{0xF0, 0x0F, 0xB1, 0x0F}, 4, false},              // lock cmpxchg [bx],cx
        {{0xF0, 0x90}, 2, true},
        {{0x0F, 0x23, 0xF8}, 3, false},  // mov dr7,eax
    };
    std::vector<uint8_t> memory(64, 0);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::PrintToString(s.bytes));
        std::fill(memory.begin(), memory.end(), 0);
        std::copy(s.bytes.begin(), s.bytes.end(), memory.begin() + 8);
        const pc98run::RealModeInstruction insn =
            pc98run::decode_real_mode(memory.data(), static_cast<uint32_t>(memory.size()), 8);
        EXPECT_EQ(insn.length, s.length);
        EXPECT_EQ(insn.invalid_opcode, s.invalid);
        EXPECT_EQ(insn.debug_control_write, s.bytes.size() == 3 && s.bytes[1] == 0x23);
    }
    // Fifteen prefixes and more: the longest an instruction can be, and no
    // byte past it read.
    std::fill(memory.begin(), memory.end(), 0x66);
    EXPECT_EQ(pc98run::decode_real_mode(memory.data(), static_cast<uint32_t>(memory.size()), 60).length,
              pc98run::max_instruction_bytes);
}

// The guard tells instructions apart by the decoder's lengths, which must
// be the CPU emulator's own. Each candidate runs alone under the emulator,
// and where it ran through to the next instruction, the length the emulator
// reports is compared. Registers start at zero and the bytes after the ModRM
// are small, so every memory operand stays far below the code (CS is 0).
struct LengthCheck {
    uint64_t address = 0;
    uint32_t size = 0;
    bool ran_through = false;  // the next instruction came right after it
    int calls = 0;
};

void note_length(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
    LengthCheck& check = *static_cast<LengthCheck*>(user);
    if (check.calls++ == 0) {
        check.address = address;
        check.size = size;
        return;
    }
    check.ran_through = address == check.address + check.size;
    uc_emu_stop(uc);
}

TEST(RealModeDecode, lengths_are_those_of_the_cpu_emulator) {
    constexpr uint32_t memory_bytes = 0x100000;
    constexpr uint32_t code_at = 0x4000;  // CS is 0, and IP wraps at 64 KiB
    constexpr size_t slot_bytes = 32;
    std::vector<uint8_t> memory(memory_bytes, 0);
    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map_ptr(uc, 0, memory_bytes, UC_PROT_ALL, memory.data()), UC_ERR_OK);
    LengthCheck check;
    uc_hook hook;
    ASSERT_EQ(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(note_length), &check, 1, 0), UC_ERR_OK);

    int compared = 0;
    int differing = 0;
    auto try_candidate = [&](const Bytes& head) {
        Bytes insn = head;
        append(insn, {0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // SIB 25h or disp, imm
        insn.resize(slot_bytes, nop);
        std::copy(insn.begin(), insn.end(), memory.begin() + code_at);
        const pc98run::RealModeInstruction decoded = pc98run::decode_real_mode(memory.data(), memory_bytes, code_at);
        if (decoded.invalid_opcode || decoded.debug_control_write) return;  // the emulator would crash on it
        ASSERT_EQ(uc_ctl_remove_cache(uc, uint64_t{code_at}, uint64_t{code_at + slot_bytes}), UC_ERR_OK);
        const uint32_t zero = 0, sp = 0x8000;
        for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                        UC_X86_REG_EBP, UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_FS,
                        UC_X86_REG_GS, UC_X86_REG_EFLAGS})
            uc_reg_write(uc, reg, &zero);
        uc_reg_write(uc, UC_X86_REG_ESP, &sp);
        check = LengthCheck{};
        uc_emu_start(uc, code_at, code_at + slot_bytes, 0, 0);
        if (!check.ran_through || check.address != code_at) return;
        ++compared;
        if (decoded.length != static_cast<int>(check.size) && ++differing <= 10)
            ADD_FAILURE() << testing::PrintToString(head) << ": the emulator takes " << check.size
                          << " bytes, the decoder " << decoded.length;
    };

    const uint8_t all_modrm_ops[] = {0x8B, 0x80, 0x81, 0xF6, 0xF7, 0xC7};
    const uint8_t some_modrm[] = {0x00, 0x04, 0x05, 0x06, 0x44, 0x45, 0x46, 0x84, 0x85, 0x86, 0xC0, 0xCF};
    for (const Bytes& prefix : {Bytes{}, Bytes{0x66}, Bytes{0x67}, Bytes{0x66, 0x67}}) {
        for (uint8_t op : all_modrm_ops) {
            for (int modrm = 0; modrm < 256; ++modrm) {
                Bytes head = prefix;
                append(head, {op, static_cast<uint8_t>(modrm)});
                try_candidate(head);
            }
        }
        for (int op = 0; op < 256; ++op) {
            if (op == 0x0F || op == 0xF0) continue;
            for (uint8_t modrm : some_modrm) {
                Bytes head = prefix;
                append(head, {static_cast<uint8_t>(op), modrm});
                try_candidate(head);
                Bytes two_byte = prefix;
                append(two_byte, {0x0F, static_cast<uint8_t>(op), modrm});
                try_candidate(two_byte);
            }
        }
    }
    uc_close(uc);
    EXPECT_GT(compared, 10000);
    EXPECT_EQ(differing, 0);
}

}  // namespace
