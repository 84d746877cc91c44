// pc98run counts and checks translated code a block at a time. Each guest
// here runs counted by blocks and counted instruction by instruction, whole
// and stopped by the instruction limit at every count on the way: both
// must end alike, with the same count, the same line, the same wait-port
// writes and the same memory. And the two tables the block counting rests
// on: what an instruction may write, and what a block's start decides.
#include <gtest/gtest.h>

#include "pc98run/block_plan.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/real_mode_decode.h"
#include "pc98run/register_writes.h"
#include "pc98run/run_com.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

namespace {

using pc98run::register_bit;
using pc98run::RegisterMask;
using tiny_com::append;
using tiny_com::Bytes;
using tiny_com::exit_with;

constexpr RegisterMask eax = register_bit(0), ecx = register_bit(1), edx = register_bit(2), ebx = register_bit(3),
                       esp = register_bit(4), ebp = register_bit(5), esi = register_bit(6), edi = register_bit(7);

pc98run::RealModeInstruction decoded(const Bytes& bytes) {
    Bytes memory(64, 0x90);
    std::copy(bytes.begin(), bytes.end(), memory.begin());
    return pc98run::decode_real_mode(memory.data(), static_cast<uint32_t>(memory.size()), 0);
}

TEST(RegisterWrites, what_each_kind_of_instruction_may_write) {
    const struct {
        const char* name;
        Bytes bytes;
        RegisterMask written;
    } cases[] = {
        {"mov ah,4Ch: AH is EAX's", {0xB4, 0x4C}, eax},
        {"mov ch,1", {0xB5, 0x01}, ecx},
        {"mov cl,ah: a byte register operand", {0x88, 0xE1}, ecx},
        {"mov bx,[si]", {0x8B, 0x1C}, ebx},
        {"mov [bx],ax: memory, no register", {0x89, 0x07}, 0},
        {"inc byte [bx]", {0xFE, 0x07}, 0},
        {"cmp ax,bx", {0x39, 0xD8}, 0},
        {"cmp bx,5", {0x83, 0xFB, 0x05}, 0},
        {"add sp,4", {0x83, 0xC4, 0x04}, esp},
        {"xchg ax,bx", {0x93}, eax | ebx},
        {"pop si", {0x5E}, esp | esi},
        {"rep movsb", {0xF3, 0xA4}, ecx | esi | edi},
        {"lodsb", {0xAC}, eax | esi},
        {"mul bx", {0xF7, 0xE3}, eax | edx},
        {"not dx", {0xF7, 0xD2}, edx},
        {"test bx,1", {0xF7, 0xC3, 0x01, 0x00}, 0},
        {"leave", {0xC9}, esp | ebp},
        {"in al,dx", {0xEC}, eax},
        {"out 5Fh,al", {0xE6, 0x5F}, 0},
        {"loop", {0xE2, 0xFE}, ecx},
        {"movzx edi,ax", {0x66, 0x0F, 0xB7, 0xF8}, edi},
        {"cpuid", {0x0F, 0xA2}, eax | ebx | ecx | edx},
        {"bswap esi", {0x0F, 0xCE}, esi},
        {"call near", {0xE8, 0x00, 0x00}, esp},
        {"popa: all of them", {0x61}, pc98run::all_registers},
        {"ud2: unknown, so all", {0x0F, 0x0B}, pc98run::all_registers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc98run::registers_written(decoded(c.bytes)), c.written);
    }
}

pc98run::BlockPlan plan_of(const Bytes& code) {
    Bytes memory(256, 0x90);
    std::copy(code.begin(), code.end(), memory.begin());
    return pc98run::plan_block(memory.data(), static_cast<uint32_t>(memory.size()), 0,
                               static_cast<uint32_t>(code.size()));
}

TEST(BlockPlan, which_checks_the_blocks_start_decides) {
    const struct {
        const char* name;
        Bytes code;
        bool by_instruction;
        size_t checks;
    } cases[] = {
        {"a word through BX, BX untouched before it", {0xE6, 0x5F, 0x8B, 0x07}, false, 1},
        {"a word through BX just loaded", {0x8B, 0x1C, 0x8B, 0x07}, true, 2},
        {"pushes and a call: SP moves by known steps", {0x50, 0x53, 0xE8, 0x00, 0x00}, false, 3},
        {"add esp,8 then a pop", {0x66, 0x83, 0xC4, 0x08, 0x58}, false, 1},
        {"mov sp,ax then a pop: SP unknown", {0x89, 0xC4, 0x58}, true, 1},
        {"rep stosw: its stores cannot be told from its iterations", {0xF3, 0xAB}, true, 1},
        {"byte accesses at 16-bit offsets reach no end", {0x8A, 0x07, 0x88, 0x04}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pc98run::BlockPlan plan = plan_of(c.code);
        EXPECT_EQ(plan.by_instruction, c.by_instruction);
        EXPECT_EQ(plan.checks.size(), c.checks);
    }

    // out 5Fh,al; mov ax,[bx]; in al,dx; out dx,al: the port instructions by
    // index, and each instruction's start.
    const pc98run::BlockPlan plan = plan_of({0xE6, 0x5F, 0x8B, 0x07, 0xEC, 0xEE});
    EXPECT_EQ(plan.ports, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(plan.starts, (std::vector<uint64_t>{0, 2, 4, 5}));
    EXPECT_EQ(plan.index_at(4), 2);
    EXPECT_EQ(plan.index_ending_at(6), 3);
    EXPECT_EQ(plan.index_at(3), -1);

    // Pushes and a call check the stack alone, SP moving down by 6 at most:
    // far from the segment's ends they pass unseen.
    const pc98run::BlockPlan stack = plan_of({0x50, 0x53, 0xE8, 0x00, 0x00});
    EXPECT_TRUE(stack.stack_checks_only);
    EXPECT_EQ(stack.sp_least, -6);
    EXPECT_EQ(stack.sp_most, 0);
    EXPECT_FALSE(plan_of({0x50, 0x8B, 0x07}).stack_checks_only);
    EXPECT_TRUE(plan_of({0x0F, 0x22, 0xC0}).may_leave_real_mode);   // mov cr0,eax
    EXPECT_TRUE(plan_of({0x0F, 0x01, 0xF0}).may_leave_real_mode);   // lmsw ax
    EXPECT_FALSE(plan_of({0x0F, 0x20, 0xC0}).may_leave_real_mode);  // mov eax,cr0

    // add esp,8 moves all of ESP, carry into the high word included; a push
    // moves SP alone.
    const pc98run::BlockPlan steps = plan_of({0x66, 0x83, 0xC4, 0x08, 0x50});
    ASSERT_EQ(steps.sp_steps.size(), 2u);
    EXPECT_EQ(steps.sp_steps[0].applied(0x0000FFFC), 0x00010004u);
    EXPECT_EQ(steps.sp_steps[1].applied(0x00010000), 0x0001FFFEu);
}

TEST(InstructionRanges, blocks_gather_into_a_few_ranges) {
    pc98run::InstructionRanges ranges;
    EXPECT_FALSE(ranges.covers(0x1000, 16));
    ranges.add(0x1000, 16);
    EXPECT_TRUE(ranges.covers(0x1000, 16));
    EXPECT_TRUE(ranges.covers(0x1004, 4));
    EXPECT_FALSE(ranges.covers(0x1008, 16));
    // Close blocks join; far ones stay apart till there are too many.
    const pc98run::InstructionRanges::Range joined = ranges.add(0x1010 + 4, 8);
    EXPECT_EQ(joined.first, 0x1000u);
    EXPECT_EQ(joined.last, 0x101Bu);
    for (uint64_t i = 1; i <= 2 * pc98run::InstructionRanges::max_ranges; ++i) ranges.add(0x1000 + i * 0x1000, 8);
    EXPECT_LE(ranges.ranges().size(), pc98run::InstructionRanges::max_ranges);
    for (uint64_t i = 0; i <= 2 * pc98run::InstructionRanges::max_ranges; ++i)
        EXPECT_TRUE(ranges.covers(0x1000 + i * 0x1000, 8)) << i;
}

struct Outcome {
    pc98run::ComRunResult result;
    uint64_t wait_writes = 0;
    uint64_t port_writes = 0;
    std::vector<uint8_t> memory;
};

Outcome run(const std::filesystem::path& drive, const Bytes& com, uint64_t limit, bool each_instruction) {
    pc98run::CommandLine line = pc98run::parse_command_line({"T.COM"});
    line.options.drive = drive;
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    pc98run::RunLimits limits;
    limits.max_instructions = limit;
    limits.count_each_instruction = each_instruction;
    Outcome o;
    o.result = pc98run::run_com(*machine, com, {}, limits);
    o.wait_writes = machine->stats().wait_writes;
    o.port_writes = machine->stats().port_writes;
    o.memory.assign(machine->memory().data(), machine->memory().data() + sim::Memory::size_bytes);
    return o;
}

void expect_alike(const Outcome& blocks, const Outcome& each) {
    EXPECT_EQ(blocks.result.exit_code, each.result.exit_code);
    EXPECT_EQ(blocks.result.error, each.result.error);
    EXPECT_EQ(blocks.result.instructions, each.result.instructions);
    EXPECT_EQ(blocks.wait_writes, each.wait_writes);
    EXPECT_EQ(blocks.port_writes, each.port_writes);
    EXPECT_TRUE(blocks.memory == each.memory) << "memory differs";
}

constexpr uint8_t nop = 0x90;

TEST(BlockCounting, each_guest_ends_as_it_does_counted_instruction_by_instruction) {
    const Bytes wait3 = {0xE6, 0x5F, 0xE6, 0x5F, 0xE6, 0x5F};
    struct Guest {
        const char* name;
        Bytes code;  // an exit follows
        // For some, what a 386 does as well: it reaches the exit, after so
        // many instructions (0: any number).
        bool exits = false;
        uint64_t instructions = 0;
    };
    std::vector<Guest> guests = {
        {"wait-port writes, a port read and a service between them",
         {0xE6, 0x5F, 0xBA, 0x60, 0x00, 0xEC, 0xE6, 0x5F, 0xB4, 0x02, 0xB2, 0x41, 0xCD, 0x21, 0xE6, 0x5F}},
        {"a divide error after port writes in its block", {0xB8, 0x01, 0x00, 0x30, 0xDB, 0xE6, 0x5F, 0xF6, 0xF3}},
        {"rep outsb to the wait port within a block",
         {0xB9, 0x05, 0x00, 0xBA, 0x5F, 0x00, 0xBE, 0x00, 0x01, 0xF3, 0x6E, 0xE6, 0x5F}},
        {"rep outsb to the wait port at a block's start", {0xB9, 0x04, 0x00, 0xBA, 0x5F, 0x00, 0xEB, 0x00, 0xF3, 0x6E}},
        {"a loop of wait-port writes", {0xB9, 0x06, 0x00, 0xE6, 0x5F, 0xE2, 0xFC}},
        // mov sp,5; jmp $+2; push ax x3: the third push is at SP=1, decided
        // at the start of the block the pushes are in.
        {"a push at SP=1 after two in its block", {0xBC, 0x05, 0x00, 0xEB, 0x00, 0x50, 0xE6, 0x5F, 0x50, 0x50}},
        // mov sp,0FFFCh; jmp $+2; add esp,8 (ESP 10004h); mov ax,[esp]: a
        // 32-bit offset past FFFFh.
        {"add esp carrying into the high word, then [esp]",
         {0xBC, 0xFC, 0xFF, 0xEB, 0x00, 0x66, 0x83, 0xC4, 0x08, 0xE6, 0x5F, 0x67, 0x8B, 0x04, 0x24}},
        // mov bx,0FFFFh; jmp $+2; out; mov ax,[bx]: a word at FFFFh.
        {"a word at FFFFh after a port write", {0xBB, 0xFF, 0xFF, 0xEB, 0x00, 0xE6, 0x5F, 0x8B, 0x07}},
        // mov si,200h; mov word [si],0FFFFh; mov bx,[si]; out; mov ax,[bx]:
        // BX loaded in the block: counted instruction by instruction.
        {"a word at FFFFh through a register loaded in its block",
         {0xBE, 0x00, 0x02, 0xC7, 0x04, 0xFF, 0xFF, 0x8B, 0x1C, 0xE6, 0x5F, 0x8B, 0x07}},
        {"an invalid opcode after port writes", {0xE6, 0x5F, 0xE6, 0x5F, 0xFF, 0xD8}},
        {"hlt after port writes", {0xE6, 0x5F, 0xF4}},
        // mov byte [cs:10Bh],90h; inc ax x5; inc bx (stored over): a store
        // into the running block, ahead of it.
        {"a store into the running block", {0x2E, 0xC6, 0x06, 0x0B, 0x01, nop, 0x40, 0x40, 0x40, 0x40, 0x40, 0x43}},
        // The same after a port write, over an instruction that has run.
        {"a store over what has run, after a port write", {0xE6, 0x5F, 0x2E, 0xC6, 0x06, 0x02, 0x01, 0x40, 0x40, 0x40}},
        // mov di,100h; mov cx,3; mov al,0BFh; rep stosb over the block it ends.
        {"rep stosb over its own block", {0xBF, 0x00, 0x01, 0xB9, 0x03, 0x00, 0xB0, 0xBF, 0xF3, 0xAA}},
        // mov di,0B9h; add cx,di; dec word [bx+40h]; rep stosb from DI over
        // the PSP and its own bytes: its last iteration runs on, at its
        // address, into the bytes it wrote, a new instruction (a fuzz find).
        {"rep stosb that runs into the bytes it wrote",
         {0xBF, 0xB9, 0x00, 0x01, 0xF9, 0xFF, 0x4F, 0x40, 0xF3, 0x01, 0x25, 0xF3, 0xAA}},
        // mov word [cs:108h],9090h over the FF D8 (a far call through a
        // register, an invalid opcode) right after it.
        // The CPU runs the NOPs that stand there now (the prefetch queue of
        // a 386 is not modelled).
        {"an invalid opcode stored over just before it runs",
         {0x2E, 0xC7, 0x06, 0x08, 0x01, 0x90, 0x90, 0x40, 0xFF, 0xD8},
         true,
         6},
        // inc cx; add [bp+si],ch (CDh, from the PSP: SF set); loopne, which
        // falls through with CX run out; jg, not taken: SF is not OF.
        // The jump past the exit is not taken (a fuzz find: the CPU emulator
        // alone loses the flags there).
        {"loopne running out keeps the flags", {0x41, 0x00, 0x2A, 0xE0, 0x02, 0x7F, 0x05}, true},
        // mov eax,cr0; or al,1; mov cr0,eax (protected mode, where segments
        // may lie anywhere: the run goes on instruction by instruction); and
        // back: and al,0FEh; mov cr0,eax.
        {"a switch to protected mode and back",
         {0xE6, 0x5F, 0x0F, 0x20, 0xC0, 0x0C, 0x01, 0x0F, 0x22, 0xC0, 0x24, 0xFE, 0x0F, 0x22, 0xC0, 0xE6, 0x5F}},
        // mov ax,21CDh; mov sp,112h; push ax over the exit's INT; inc bx x6.
        {"a push over the block's INT", {0xB8, 0xCD, 0x21, 0xBC, 0x12, 0x01, 0x50, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43}},
    };
    for (Guest& g : guests) append(g.code, exit_with(0));
    Bytes waits = wait3;
    append(waits, exit_with(0));
    guests.push_back({"waits alone", waits});

    for (const Guest& g : guests) {
        SCOPED_TRACE(g.name);
        const testing_support::TempFolder drive;
        const Outcome whole_each = run(drive.path(), g.code, pc98run::default_max_instructions, true);
        const Outcome whole_blocks = run(drive.path(), g.code, pc98run::default_max_instructions, false);
        expect_alike(whole_blocks, whole_each);
        for (const Outcome* o : {&whole_blocks, &whole_each}) {
            if (g.exits) {
                EXPECT_EQ(o->result.exit_code, 0) << o->result.error;
            }
            if (g.instructions != 0) {
                EXPECT_EQ(o->result.instructions, g.instructions);
            }
        }
        for (uint64_t limit = 1; limit <= whole_each.result.instructions; ++limit) {
            SCOPED_TRACE(testing::Message() << "--max-instructions " << limit);
            expect_alike(run(drive.path(), g.code, limit, false), run(drive.path(), g.code, limit, true));
        }
    }
}

}  // namespace
