// Console operations: string output, keys, the command argument, the
// file-name prompt, and the fatal exit.
#include "toolkit/console.h"

#include "sim/console.h"
#include "sim/keyboard.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_tests {
namespace {

const char dollar_text[] = "ab$cd";  // read-only: put_text must not write into it

int put_dollar_text() {
    uint16_t n = put_text(dollar_text);
    put_text("|");
    put_text("");
    return n;
}

TEST(Console, put_text_stops_at_dollar_and_leaves_the_text_alone) {
    HostRig rig;
    EXPECT_EQ(run_toolkit(rig, english_variant, put_dollar_text).exit_code, 5);
    EXPECT_EQ(rig.out(), "ab|");
    EXPECT_STREQ(dollar_text, "ab$cd");
}

int put_long_text() {
    static char text[301];
    for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('A' + i % 26);
    text[300] = '\0';
    put_text(text);
    return 0;
}

TEST(Console, put_text_writes_a_long_text_whole) {
    HostRig rig;
    run_toolkit(rig, english_variant, put_long_text);
    ASSERT_EQ(rig.out().size(), 300u);
    EXPECT_EQ(rig.out().substr(286), "ABCDEFGHIJKLMN");
}

std::string kanji_text;  // set by the test: Shift-JIS, longer than one piece

int put_kanji_text() {
    put_text(kanji_text.c_str());
    return 0;
}

TEST(Console, put_text_never_splits_a_shift_jis_pair_between_two_dos_calls) {
    std::string utf8 = "x";
    for (int i = 0; i < 200; ++i) utf8 += "あ";
    kanji_text = to_cp932(utf8);
    HostRig rig;
    std::vector<std::string> pieces;
    rig.machine().console().on_output = [&](sim::Channel, std::string_view bytes) { pieces.emplace_back(bytes); };
    run_toolkit(rig, english_variant, put_kanji_text);
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_NO_THROW(testing_support::to_utf8(piece)) << "a piece ends inside a character";
        joined += piece;
    }
    EXPECT_EQ(joined, kanji_text);
}

int show_argument() {
    char buffer[128];
    get_command_argument(buffer);
    eprintf("[%s]", buffer);
    return 0;
}

struct TailCase {
    const char* name;
    std::vector<std::string> args;
    const char* argument;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, gives_the_argument) {
    HostRig rig;
    run_toolkit(rig, english_variant, show_argument, GetParam().args);
    EXPECT_EQ(rig.err(), std::string("[") + GetParam().argument + "]");
}

INSTANTIATE_TEST_SUITE_P(
    Console, CommandTail,
    ::testing::Values(TailCase{"none", {}, ""}, TailCase{"one_name", {"ROM.BIN"}, "ROM.BIN"},
                      TailCase{"leading_blanks_skipped_trailing_kept", {"  ROM.BIN  "}, "ROM.BIN  "},
                      TailCase{"trailing_tab_kept", {"ROM.BIN\t"}, "ROM.BIN\t"},
                      TailCase{"two_words_are_one_name", {"MY", "ROM.BIN"}, "MY ROM.BIN"},
                      TailCase{"leading_tab_is_not_skipped", {"\tX"}, "\tX"}, TailCase{"blanks_only", {"   "}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

int ask_file_name() {
    get_file_name("PROMPT>", "EMPTY!");
    eprintf("[%s]", program_state.file_name);
    return 0;
}

TEST(Console, a_name_on_the_command_line_needs_no_prompt) {
    HostRig rig;
    EXPECT_EQ(run_toolkit(rig, english_variant, ask_file_name, {"A.BIN"}).exit_code, 0);
    EXPECT_EQ(rig.err(), "[A.BIN]");
}

TEST(Console, an_empty_argument_prompts_for_a_line) {
    HostRig rig;
    rig.input("B.BIN\r\n");
    EXPECT_EQ(run_toolkit(rig, english_variant, ask_file_name, {"   "}).exit_code, 0);
    EXPECT_EQ(rig.err(),
              to_cp932("コマンド引数が空です. ROM データファイル名を与えてください. \r\n") + "PROMPT>\r\n[B.BIN]");
}

TEST(Console, an_empty_line_or_end_of_input_at_the_prompt_aborts) {
    for (const char* typed : {"\r\n", ""}) {
        HostRig rig;
        rig.input(typed);
        EXPECT_EQ(run_toolkit(rig, english_variant, ask_file_name).exit_code, 255);
        EXPECT_EQ(rig.err(), to_cp932("コマンド引数が空です. ROM データファイル名を与えてください. \r\n") +
                                 "PROMPT>EMPTY!  Abnormaly terminated.\r\n");
    }
}

TEST(Console, a_typed_name_too_long_for_file_name_is_refused_in_both_sets) {
    const std::string line(300, 'N');
    {
        HostRig rig;
        rig.input(line + "\r\n");
        EXPECT_EQ(run_toolkit(rig, english_variant, ask_file_name).exit_code, 255);
        EXPECT_NE(rig.err().find("PROMPT>Filename too long.  Abnormaly terminated.\r\n"), std::string::npos);
    }
    {
        HostRig rig;
        rig.input(line + "\r\n");
        EXPECT_EQ(run_toolkit(rig, japanese_variant, ask_file_name).exit_code, 255);
        EXPECT_EQ(rig.out(), to_cp932("ファイル名が長すぎます.  \x1b[7;5m異常終了\x1b[m\r\n"));
    }
}

TEST(Console, a_typed_name_of_255_characters_fits) {
    const std::string name(255, 'N');
    HostRig rig;
    rig.input(name + "\r\n");
    EXPECT_EQ(run_toolkit(rig, english_variant, ask_file_name).exit_code, 0);
    EXPECT_NE(rig.err().find("[" + name + "]"), std::string::npos);
}

uint8_t keys_read[2];

int read_two_keys() {
    keys_read[0] = read_key_raw();
    keys_read[1] = read_key_raw();
    return 0;
}

TEST(Console, read_key_discards_type_ahead_and_returns_ctrl_c_as_a_key) {
    HostRig rig;
    rig.machine().keyboard().type_ahead("zz");
    rig.keys("\x03q");
    EXPECT_EQ(run_toolkit(rig, english_variant, read_two_keys).exit_code, 0);
    EXPECT_EQ(keys_read[0], 0x03);
    EXPECT_EQ(keys_read[1], 'q');
    EXPECT_EQ(rig.out(), "");
}

int confirm_twice() {
    confirm_or_stop();
    eprintf("after first\r\n");
    confirm_or_stop();
    eprintf("after second\r\n");
    return 0;
}

TEST(Console, escape_at_a_confirmation_ends_with_1_and_nothing_more) {
    HostRig rig;
    rig.keys("\r\x1b");
    EXPECT_EQ(run_toolkit(rig, english_variant, confirm_twice).exit_code, 1);
    const std::string prompt =
        to_cp932("\r\n             続けるにはどれかのキーを押して下さい. [ESC]で中止します. \r\n");
    EXPECT_EQ(rig.out(), prompt + prompt);
    EXPECT_EQ(rig.err(), "after first\r\n");
}

int abort_now() { abort_with_message("broken. "); }

TEST(Console, abort_writes_the_text_and_the_closing_line_on_the_sets_channel) {
    {
        HostRig rig;
        EXPECT_EQ(run_toolkit(rig, english_variant, abort_now).exit_code, 255);
        EXPECT_EQ(rig.err(), "broken.   Abnormaly terminated.\r\n");
        EXPECT_EQ(rig.out(), "");
    }
    {
        HostRig rig;
        EXPECT_EQ(run_toolkit(rig, japanese_variant, abort_now).exit_code, 255);
        EXPECT_EQ(rig.out(), "broken. " + to_cp932(" \x1b[7;5m異常終了\x1b[m\r\n"));
        EXPECT_EQ(rig.err(), "");
    }
}

}  // namespace
}  // namespace toolkit_tests
