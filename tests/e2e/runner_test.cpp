// pc98run's library in process: the command line, the machine it builds,
// the CPU run and its counts, the Shift-JIS stream.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "pc98run/shift_jis.h"
#include "sim/broken_run.h"
#include "sim/clock.h"
#include "sim/console.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "sim/socket.h"
#include "sim/trace.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

namespace {

using tiny_com::Bytes;

// The drive of this test program's machines: a folder of its own.
const testing_support::TempFolder& drive_folder() {
    static const testing_support::TempFolder folder;
    return folder;
}

pc98run::RunOptions options_for(const std::string& program, std::vector<std::string> options = {}) {
    options.push_back(program);
    pc98run::CommandLine line = pc98run::parse_command_line(options);
    EXPECT_EQ(line.error, "");
    line.options.drive = drive_folder().path();
    return line.options;
}

pc98run::ComRunResult run(const Bytes& com, uint64_t max_instructions = pc98run::default_max_instructions) {
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("T.COM"));
    return pc98run::run_com(*machine, com, {}, pc98run::RunLimits{max_instructions});
}

TEST(CommandLine, cards_machine_and_numbers) {
    using pc98run::parse_command_line;
    const pc98run::RunOptions defaults = parse_command_line({"X.COM"}).options;
    ASSERT_EQ(defaults.cards.size(), 1u);
    EXPECT_EQ(defaults.cards[0].vendor_id, 0x10EC);
    EXPECT_EQ(defaults.cards[0].device_id, 0x8139);
    EXPECT_EQ(defaults.cards[0].bar0, 0x0000E001u);
    EXPECT_TRUE(defaults.pci_bios);
    EXPECT_EQ(defaults.machine, sim::MachineKind::pc98);
    EXPECT_EQ(defaults.max_instructions, 4'000'000'000u);

    const pc98run::RunOptions o =
        parse_command_line({"--card", "1113:1211@0000D001", "--card", "10ec:8139", "--card=8086:1229@FEBF0000",
                            "--machine", "ibm", "--no-pci-bios", "--disk-free", "100", "--memory=128", "--wait-ns",
                            "750", "--max-instructions", "99", "X.COM"})
            .options;
    ASSERT_EQ(o.cards.size(), 3u);
    EXPECT_EQ(o.cards[0].vendor_id, 0x1113);
    EXPECT_EQ(o.cards[0].device_id, 0x1211);
    EXPECT_EQ(o.cards[0].bar0, 0x0000D001u);
    EXPECT_EQ(o.cards[1].bar0, 0x0000E101u);  // no @BAR0: the window after the card before
    EXPECT_EQ(o.cards[2].bar0, 0xFEBF0000u);  // a memory BAR, passed through as it is
    EXPECT_EQ(o.machine, sim::MachineKind::ibm_pc);
    EXPECT_FALSE(o.pci_bios);
    EXPECT_EQ(o.no_pci_bios, sim::NoPciBios::function_not_supported);
    EXPECT_EQ(o.disk_free_bytes, 100u);
    EXPECT_EQ(o.memory_kib, 128u);
    EXPECT_EQ(o.wait_ns, 750u);
    EXPECT_EQ(o.max_instructions, 99u);

    EXPECT_TRUE(parse_command_line({"--no-card", "X.COM"}).options.cards.empty());
    const pc98run::RunOptions none = parse_command_line({"--pci-bios", "none", "X.COM"}).options;
    EXPECT_FALSE(none.pci_bios);
    EXPECT_EQ(none.no_pci_bios, sim::NoPciBios::no_handler);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--card", "10EC", "X.COM"},
                                               {"--card", "10EC:8139@", "X.COM"},
                                               {"--card", "1FFFF:8139", "X.COM"},
                                               {"--memory", "95", "X.COM"},
                                               {"--memory", "641", "X.COM"},
                                               {"--disk-free", "-1", "X.COM"},
                                               {"--max-instructions", "0", "X.COM"},
                                               {"--raw=1", "X.COM"},
                                               {"--pci-bios", "off", "X.COM"},
                                               {"--fault", "stuck:1:2", "X.COM"},
                                               {"--fault", "wrong-id:10000", "X.COM"}}) {
        EXPECT_NE(parse_command_line(bad).error, "") << testing::PrintToString(bad);
    }
}

// Each number's range is said in --help and in the refusal of a value past
// either end; both ends are taken.
TEST(CommandLine, every_number_has_a_range_and_a_value_outside_it_is_refused_with_it) {
    const struct {
        const char* option;
        const char* value;
        const char* refusal;  // empty: taken
    } cases[] = {
        {"--wait-ns", "9", "bad value for --wait-ns: '9' (wants 10 to 10000 nanoseconds)"},
        {"--wait-ns", "10", ""},
        {"--wait-ns", "10000", ""},
        {"--wait-ns", "10001", "bad value for --wait-ns: '10001' (wants 10 to 10000 nanoseconds)"},
        {"--wait-ns", "4294967295", "bad value for --wait-ns: '4294967295' (wants 10 to 10000 nanoseconds)"},
        {"--max-instructions", "0", "bad value for --max-instructions: '0' (wants 1 to 10000000000)"},
        {"--max-instructions", "1", ""},
        {"--max-instructions", "10000000000", ""},
        {"--max-instructions", "10000000001",
         "bad value for --max-instructions: '10000000001' (wants 1 to 10000000000)"},
        {"--max-seconds", "0", ""},
        {"--max-seconds", "86400", ""},
        {"--max-seconds", "86401", "bad value for --max-seconds: '86401' (wants 0 to 86400 seconds, 0 for no bound)"},
        {"--disk-free", "0", ""},
        {"--disk-free", "2147090432", ""},
        {"--disk-free", "2147090433", "bad value for --disk-free: '2147090433' (wants 0 to 2147090432 bytes)"},
        {"--memory", "96", ""},
        {"--memory", "641", "bad value for --memory: '641' (wants 96 to 640)"},
        {"--irq-load", "10us:1us", ""},
        {"--irq-load", "2ns:1ns", "bad value for --irq-load: '2ns:1ns' (an interrupt lasts 1us to 1s)"},
        {"--irq-load", "10us:9900ns", ""},
        {"--irq-load", "10us:9901ns",
         "--irq-load, --irq-at: the interrupt loads together take more than 99% of the CPU"},
        {"--irq-at", "3600s:1s", ""},
        {"--irq-at", "0s:1001ms", "bad value for --irq-at: '0s:1001ms' (an interrupt lasts 1us to 1s)"},
        {"--fault", "erases-without-effect:65535", ""},
        {"--fault", "erases-without-effect:65536",
         "bad value for --fault: 'erases-without-effect:65536' (wants dead, erase-never-completes, "
         "erases-without-effect:N (0 to 65535), stuck:ADDR:MASK:0or1 (0 to 1FFFF, 1 to FF) or wrong-id:XXXX (0000 to "
         "FFFF))"},
    };
    for (const auto& c : cases) {
        const pc98run::CommandLine line = pc98run::parse_command_line({c.option, c.value, "X.COM"});
        EXPECT_EQ(line.error, c.refusal) << c.option << " " << c.value;
    }
    const pc98run::RunOptions o = pc98run::parse_command_line({"--wait-ns", "10000", "--max-seconds", "0",
                                                               "--max-instructions", "10000000000", "X.COM"})
                                      .options;
    EXPECT_EQ(o.wait_ns, sim::wait_write_max_ns);
    EXPECT_EQ(o.max_seconds, 0u) << "no bound";
    EXPECT_EQ(o.max_instructions, sim::instructions_max);
    EXPECT_EQ(pc98run::parse_command_line({"X.COM"}).options.max_seconds, 3600u);
}

TEST(CommandLine, faults_and_the_programs_own_words) {
    const pc98run::RunOptions o =
        pc98run::parse_command_line({"--fault", "dead", "--fault", "stuck:1FFFF:80:1", "--fault", "wrong-id:1FDA",
                                     "--fault", "erase-never-completes", "P.COM", "--keys", "/K", "--"})
            .options;
    EXPECT_TRUE(o.faults.dead);
    EXPECT_TRUE(o.faults.erase_never_completes);
    EXPECT_EQ(o.faults.stuck_address, 0x1FFFFu);
    EXPECT_EQ(o.faults.stuck_bit_mask, 0x80);
    EXPECT_TRUE(o.faults.stuck_bit_value);
    EXPECT_EQ(o.faults.wrong_id, 0x1FDA);
    EXPECT_EQ(o.program, "P.COM");
    EXPECT_EQ(o.args, (std::vector<std::string>{"--keys", "/K", "--"}));
    EXPECT_EQ(o.keys, "");

    const pc98run::RunOptions dashed = pc98run::parse_command_line({"--", "--ODD.COM", "A"}).options;
    EXPECT_EQ(dashed.program, "--ODD.COM");
    EXPECT_EQ(dashed.args, std::vector<std::string>{"A"});
}

TEST(CommandLine, key_escapes) {
    struct Case {
        const char* escaped;
        std::string keys;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\\r\\n\\t", "\r\n\t"},
        {"\\e", "\x1b"},
        {"\\\\", "\\"},
        {"\\x03\\xff\\x4A", "\x03\xff\x4A"},
        {"y\\r", "y\r"},
        {"\\x00", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(pc98run::decode_keys(c.escaped, &error), c.keys) << c.escaped;
    }
    for (const char* bad : {"\\", "\\q", "\\x", "\\x4", "\\xG0"}) {
        std::string error;
        EXPECT_EQ(pc98run::decode_keys(bad, &error), std::nullopt) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

TEST(MachineSetup, default_chip_follows_the_programs_file_name) {
    struct Case {
        const char* program;
        const char* chip;
        bool reads;
    };
    const Case cases[] = {
        {"EPDMP512.COM", "27c512", true},      {"some/dir/epdump64.com", "27c64", true},
        {"EPDMP128.COM", "27c128", true},      {"EPDMP256.COM", "27c256", true},
        {"EPROG64.COM", "27c64", false},       {"BRWPAGE.COM", "at29c512", false},
        {"BRWBYTE.COM", "sst39sf010a", false}, {"BRW1000.COM", "27c1000", false},
        {"DOSTEST.COM", "rom", false},         {"EPDMP512.EXE", "rom", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc98run::default_chip_for(c.program), c.chip) << c.program;
        EXPECT_EQ(pc98run::program_reads_chip(c.program), c.reads) << c.program;
    }
}

TEST(MachineSetup, machine_is_built_as_the_options_say) {
    const pc98run::RunOptions o = options_for(
        "X.COM", {"--card", "10EC:8139@0000D001", "--card", "1113:1211", "--machine", "ibm", "--memory", "256",
                  "--disk-free", "5", "--wait-ns", "700", "--chip", "27c128", "--keys", "ab", "--type-ahead", "z"});
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(o);
    const sim::MachineConfig& c = machine->config();
    EXPECT_EQ(c.kind, sim::MachineKind::ibm_pc);
    ASSERT_EQ(c.pci_functions.size(), 2u);
    EXPECT_EQ(c.pci_functions[1].bar0, 0x0000E101u);
    EXPECT_EQ(c.memory_kib, 256u);
    EXPECT_EQ(c.disk_free_bytes, 5u);
    EXPECT_EQ(c.wait_write_ns, 700u);
    EXPECT_EQ(machine->socket().chip().name(), "27c128");
    EXPECT_EQ(machine->socket().chip().contents().size(), 0x4000u);
}

TEST(MachineSetup, a_short_rom_file_leaves_the_rest_blank_and_a_long_one_is_refused) {
    const std::filesystem::path rom = drive_folder() / "RUNNER.ROM";
    std::ofstream(rom, std::ios::binary) << "\x01\x02";
    std::unique_ptr<sim::Machine> machine =
        pc98run::build_machine(options_for("EPDMP512.COM", {"--rom", rom.string()}));
    const sim::ChipArray& contents = machine->socket().chip().contents();
    EXPECT_EQ(contents[0], 0x01);
    EXPECT_EQ(contents[1], 0x02);
    EXPECT_EQ(contents[2], 0xFF);  // not the reader pattern: --rom was given
    EXPECT_EQ(contents[0xFFFF], 0xFF);

    std::ofstream(rom, std::ios::binary) << std::string(0x2001, 'x');
    EXPECT_THROW(pc98run::build_machine(options_for("X.COM", {"--chip", "27c64", "--rom", rom.string()})),
                 pc98run::SetupError);
    EXPECT_THROW(pc98run::build_machine(options_for("X.COM", {"--chip", "none", "--rom", rom.string()})),
                 pc98run::SetupError);
    std::filesystem::remove(rom);
}

TEST(RunCom, counts_exactly_the_instructions_executed) {
    for (uint32_t writes : {1u, 2u, 1000u, 65536u}) {
        std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("W.COM"));
        const pc98run::ComRunResult r = pc98run::run_com(*machine, tiny_com::wait_loop(writes), {}, {});
        EXPECT_EQ(r.exit_code, 0) << r.error;
        EXPECT_EQ(r.instructions, tiny_com::wait_loop_instructions(writes));
        EXPECT_EQ(machine->stats().wait_writes, writes);
        EXPECT_EQ(machine->now(), static_cast<sim::TimeNs>(writes) * 600);
    }
}

TEST(RunCom, stops_at_the_instruction_limit_without_running_past_it) {
    // mov al,0; 1: out 5Fh,al; jmp 1b: each write is 2 instructions, so the
    // limit shows in the writes that happened.
    const Bytes endless = {0xB0, 0x00, 0xE6, 0x5F, 0xEB, 0xFC};
    for (uint64_t limit : {1u, 2u, 3u, 1001u}) {
        std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("L.COM"));
        const pc98run::ComRunResult r = pc98run::run_com(*machine, endless, {}, pc98run::RunLimits{limit});
        EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
        EXPECT_EQ(r.instructions, limit);
        EXPECT_EQ(machine->stats().wait_writes, limit / 2) << limit;
        EXPECT_NE(r.error.find("instruction limit reached: " + std::to_string(limit)), std::string::npos) << r.error;
    }
}

// mov cx,N; mov dx,5Fh; mov si,0; rep outsb; mov ax,si; mov ah,4Ch; int 21h:
// the DOS build's wait, done by the runner in one step. It must look exactly
// like N single writes: count, clock, registers after it.
TEST(RunCom, a_wait_port_rep_outsb_counts_and_leaves_the_registers_as_the_cpu_would) {
    for (uint16_t writes : {uint16_t{0}, uint16_t{1}, uint16_t{300}, uint16_t{65535}}) {
        Bytes code = {0xB9};
        tiny_com::append(code, tiny_com::imm16(writes));
        tiny_com::append(code, {0xBA, 0x5F, 0x00, 0xBE, 0x00, 0x00, 0xF3, 0x6E, 0x89, 0xF0, 0xB4, 0x4C, 0xCD, 0x21});
        std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("R.COM"));
        const pc98run::ComRunResult r = pc98run::run_com(*machine, code, {}, {});
        EXPECT_EQ(r.exit_code, writes & 0xFF) << "SI after the run, low byte";
        EXPECT_EQ(r.instructions, 3u + (writes + 1u) + 3u) << writes;
        EXPECT_EQ(machine->stats().wait_writes, writes);
        EXPECT_EQ(machine->now(), static_cast<sim::TimeNs>(writes) * 600);
    }
}

TEST(RunCom, the_instruction_limit_strikes_inside_a_rep_outsb_exactly) {
    Bytes code = {0xB9};
    tiny_com::append(code, tiny_com::imm16(1000));
    tiny_com::append(code, {0xBA, 0x5F, 0x00, 0xBE, 0x00, 0x00, 0xF3, 0x6E, 0x89, 0xF0, 0xB4, 0x4C, 0xCD, 0x21});
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("R.COM"));
    const pc98run::ComRunResult r = pc98run::run_com(*machine, code, {}, pc98run::RunLimits{13});
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    EXPECT_EQ(r.instructions, 13u);
    EXPECT_EQ(machine->stats().wait_writes, 10u);
}

TEST(RunCom, program_starts_with_the_registers_dos_gives_a_com) {
    tiny_com::Checks c;
    c.code({0x81, 0xFC, 0xFE, 0xFF});  // cmp sp,0FFFEh
    c.jne_fail();
    c.code({0x85, 0xC0});  // test ax,ax
    c.jne_fail();
    c.code({0x83, 0x3E, 0xFE, 0xFF, 0x00});  // cmp word [0FFFEh],0
    c.jne_fail();
    for (uint8_t mov_from_segment : {0xD9 /* mov cx,ds */, 0xC1 /* mov cx,es */, 0xD1 /* mov cx,ss */}) {
        c.code({0x8C, 0xC8, 0x8C, mov_from_segment, 0x39, 0xC8});  // mov ax,cs; mov cx,seg; cmp ax,cx
        c.jne_fail();
    }
    c.code({0x9C, 0x58, 0xA9, 0x00, 0x04});  // pushf; pop ax; test ax,0400h: DF clear
    c.jne_fail();
    const Bytes checks = c.finish();
    const pc98run::ComRunResult r = run(checks);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(RunCom, services_see_and_set_the_registers_and_carry) {
    // 3Dh on a missing file: CF set, AX=2; then exit with AL (2 when CF was
    // set, else 99). mov ah,3Dh; mov al,0; mov dx,name; int 21h; jc +2; mov al,99; mov ah,4Ch; int 21h
    Bytes com = {0xB8, 0x00, 0x3D, 0xBA, 0x00, 0x00, 0xCD, 0x21, 0x72, 0x02, 0xB0, 0x63, 0xB4, 0x4C, 0xCD, 0x21};
    const uint16_t name = static_cast<uint16_t>(tiny_com::origin + com.size());
    com[4] = static_cast<uint8_t>(name);
    com[5] = static_cast<uint8_t>(name >> 8);
    for (char ch : std::string("NO-SUCH.FIL")) com.push_back(static_cast<uint8_t>(ch));
    com.push_back(0);
    EXPECT_EQ(run(com).exit_code, 2);
}

TEST(RunCom, a_program_too_big_for_a_com_breaks_off_cleanly) {
    const pc98run::ComRunResult r = run(Bytes(0xFF01, 0x90));
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.instructions, 0u);
}

TEST(RunCom, a20_wrap_reaches_the_bottom_of_memory_as_the_sim_does) {
    // mov ax,FFFFh; mov ds,ax; mov al,[0010h] (linear 100000h -> 0); exit with AL.
    const Bytes com = {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xA0, 0x10, 0x00, 0xB4, 0x4C, 0xCD, 0x21};
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(options_for("A.COM"));
    machine->memory().write8(0, 0x5A);
    EXPECT_EQ(pc98run::run_com(*machine, com, {}, {}).exit_code, 0x5A);
}

TEST(ShiftJis, converts_as_a_stream) {
    pc98run::ShiftJisToUtf8 utf8;
    EXPECT_EQ(utf8.convert("A\x83"), "A");                                          // a lead byte waits...
    EXPECT_EQ(utf8.convert("\x5C\xB1\x1B[0m"), "\xE3\x82\xBD\xEF\xBD\xB1\x1B[0m");  // ...for its trail
    EXPECT_EQ(utf8.convert("\x95\x5C\\~"), "\xE8\xA1\xA8\\~");
    EXPECT_EQ(utf8.convert("\xA0x"), "\xEF\xBF\xBDx");  // no character: U+FFFD, and on
    EXPECT_EQ(utf8.convert("\x81 "), "\xEF\xBF\xBD ");  // a lead byte with no trail
    EXPECT_EQ(utf8.convert("\x88"), "");
    EXPECT_EQ(utf8.finish(), "\xEF\xBF\xBD");  // a lead byte left at the end
    EXPECT_EQ(utf8.convert("ok"), "ok");
}

}  // namespace
