// Runs that do not complete, or complete with a difference: [ESC] at each
// confirmation, an erase that never completes, a stuck bit.
#include "tests/flash/flash_rig.h"

namespace flash_tests {
namespace {

const Program* const both_programs[] = {&bootrw_page, &bootrw_byte};

// A chip that held something else before: not blank anywhere that matters.
Bytes old_contents(const Program& program) { return data_file(program.chip_bytes, 9); }

TEST(Stops, esc_at_each_confirmation_ends_the_run_at_once_with_exit_code_1) {
    struct Case {
        int confirmation;  // 1: before the look, 2: before the erase, 3: before programming
        bool erased;       // the chip afterwards: erased, or as it was
    };
    for (const Program* program : both_programs) {
        for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
            SCOPED_TRACE(std::string(program->name) + " ESC at confirmation " + std::to_string(c.confirmation));
            const Bytes old_chip = old_contents(*program);
            const Bytes file = data_file(300);
            HostRig rig(machine_for(*program, old_chip));
            rig.put_file("ROM.BIN", as_string(file));
            rig.keys(std::string(static_cast<size_t>(c.confirmation - 1), '\r') + "\x1b" + "\r\r\r");

            EXPECT_EQ(rig.run(program->entry, {"ROM.BIN"}).exit_code, 1);

            // Nothing follows the prompt that took the ESC (nor shares its piece).
            const Log& log = rig.console();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().channel, sim::Channel::out);
            EXPECT_EQ(log.back().bytes, continue_prompt);
            const std::string out = rig.out();
            size_t prompts = 0;
            for (size_t at = 0; (at = out.find(continue_prompt, at)) != std::string::npos; ++at) ++prompts;
            EXPECT_EQ(prompts, static_cast<size_t>(c.confirmation));
            EXPECT_EQ(rig.machine().keyboard().keys_left(), 3u);

            EXPECT_EQ(rig.chip(), c.erased ? Bytes(old_chip.size(), 0xFF) : old_chip);
            const std::string trace = trace_body(rig.trace());
            // No bus cycle before the first key; the look; the look and the erase.
            ExpectedTrace expected;
            if (c.confirmation >= 2) expected.append(look_trace(old_chip, program->id));
            if (c.confirmation == 3) expected.append(erase_trace(file.size()));
            EXPECT_EQ(text_difference(trace, expected.text()), "");
            EXPECT_EQ(rig.read_file("ROM.BIN"), as_string(file));
        }
    }
}

// The first erase leaves the chip as it was: blank but for the file's last
// byte. The check reads up to that byte, fails there, and the second
// command, wait and check (from address 0 again) pass.
TEST(Faults, a_byte_left_unerased_at_the_last_address_costs_one_more_erase) {
    constexpr size_t file_size = 300;
    for (const Program* program : both_programs) {
        SCOPED_TRACE(program->name);
        Bytes chip(file_size, 0xFF);
        chip[file_size - 1] = 0x00;
        TestMachine machine = machine_for(*program, chip);
        machine.faults.erases_without_effect = 1;
        HostRig rig(machine);
        rig.put_file("ROM.BIN", as_string(data_file(file_size)));
        rig.keys("\r\r\r");

        EXPECT_EQ(rig.run(program->entry, {"ROM.BIN"}).exit_code, 0);

        const Bytes after = rig.chip();
        EXPECT_EQ(Bytes(after.begin(), after.begin() + file_size), data_file(file_size));
        ExpectedTrace expected;
        Bytes first_check(file_size, 0xFF);
        first_check[file_size - 1] = 0x00;
        expected.cycles(erase_cycles).long_wait(erase_wait_units).rom_read_bytes(0, first_check, file_size);
        expected.append(erase_trace(file_size));
        const std::string trace = trace_body(rig.trace());
        EXPECT_NE(trace.find(expected.text()), std::string::npos);
        size_t erase_commands = 0;
        for (size_t at = 0; (at = trace.find("out32 E0D4 100A5555", at)) != std::string::npos; ++at) {
            ++erase_commands;
        }
        EXPECT_EQ(erase_commands, 2u);
    }
}

TEST(Faults, an_erase_that_never_completes_gives_up_after_26_commands) {
    for (const Program* program : both_programs) {
        SCOPED_TRACE(program->name);
        const Bytes old_chip = old_contents(*program);
        TestMachine machine = machine_for(*program, old_chip);
        machine.faults.erase_never_completes = true;
        HostRig rig(machine);
        rig.put_file("ROM.BIN", as_string(data_file(1000)));
        rig.keys("\r\r\r");

        EXPECT_EQ(rig.run(program->entry, {"ROM.BIN"}).exit_code, 255);

        EXPECT_EQ(rig.chip(), old_chip);
        const Log ending = Console()
                               .continue_prompt()
                               .err("\r\n[ 消去中 ]...しばらく（十数秒程度）お待ち下さい.")
                               .fatal(MessageSet::english, "消去エラーです. ROM品種が違うかデバイスフォールトです. ")
                               .log();
        EXPECT_TRUE(ends_with(rig.console(), ending)) << render(rig.console());
        // 25 commands each with its wait and a check that fails at address 0,
        // then the 26th command and nothing after it.
        ExpectedTrace expected = look_trace(old_chip, program->id);
        for (int attempt = 0; attempt < 25; ++attempt) {
            expected.cycles(erase_cycles).long_wait(erase_wait_units).rom_read_byte(0, old_chip[0]);
        }
        expected.cycles(erase_cycles);
        EXPECT_EQ(text_difference(trace_body(rig.trace()), expected.text()), "");
    }
}

TEST(Faults, a_stuck_bit_is_the_one_listed_difference_and_the_exit_code_is_2) {
    for (const Program* program : both_programs) {
        SCOPED_TRACE(program->name);
        Bytes file = data_file(1000);
        file[0x42] = 0x5A;   // bit 0 clear; the chip reads it as set
        file[0x2F0] = 0x5B;  // bit 0 already set: no difference there
        TestMachine machine = machine_for(*program);
        machine.faults.stuck_address = 0x42;
        machine.faults.stuck_bit_mask = 0x01;
        machine.faults.stuck_bit_value = true;
        HostRig rig(machine);
        rig.put_file("ROM.BIN", as_string(file));
        rig.keys("\r\r\r");

        EXPECT_EQ(rig.run(program->entry, {"ROM.BIN"}).exit_code, 2);

        // The listing is the last thing the run prints; the head shows the bit too.
        Console tail;
        Bytes head(file.begin(), file.begin() + 128);
        head[0x42] = 0x5B;
        tail.out("\r\n[ 確認：書き込みの結果 ]").hex_dump(head, 128);
        tail.err("データ不一致がありました. addr=0042, ROM data=5B, FILE data=5A \r\n");
        EXPECT_TRUE(ends_with(rig.console(), tail.log())) << "the run's last output";
    }
}

}  // namespace
}  // namespace flash_tests
