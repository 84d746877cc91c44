// Without --keys, a standard input that is no terminal gives the program
// its keys as DOS reads a redirected handle 0: `BRWPAGE.COM < KEYS.TXT`
// takes its file name and then its confirmations from the file, in order.
#include "tests/e2e/pc98run_fixture.h"
#include "tests/support/files.h"

namespace {

using e2e::own_lines;

class KeysFromInput : public e2e::Pc98run {
protected:
    // BRWPAGE.COM with no argument: it asks for the file name, then for three keys.
    e2e::Spawned programmer_from(const std::string& keys_file, std::vector<std::string> options = {}) {
        testing_support::write_bytes(drive() / "ROM.BIN", std::string(256, '\x5A'));
        std::vector<std::string> args = {PC98RUN_EXE, "--drive", drive().string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(com("BRWPAGE.COM"));
        return e2e::spawn(args, folder_, put("KEYS.TXT", keys_file));
    }
};

TEST_F(KeysFromInput, a_programmer_takes_its_file_name_and_keys_from_the_file) {
    const e2e::Spawned r = programmer_from("ROM.BIN\r\n\r\r\r");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("pc98run: the chip holds ROM.BIN byte for byte"), std::string::npos) << r.err;
}

TEST_F(KeysFromInput, at_the_files_end_the_run_breaks_off_with_the_no_key_line) {
    const e2e::Spawned r = programmer_from("ROM.BIN\r\n\r");
    EXPECT_EQ(r.exit_code, sim::broken_run_exit_code) << r.err;
    const std::vector<std::string> lines = own_lines(r.err);
    ASSERT_FALSE(lines.empty()) << r.err;
    EXPECT_EQ(lines.front(), "no key left for the program (standard input, which is no terminal, has ended)");
}

TEST_F(KeysFromInput, escape_in_the_file_stops_and_keys_given_win) {
    EXPECT_EQ(programmer_from("ROM.BIN\r\n\x1b\r\r").exit_code, 1);
    // --keys: the keys are its own, the file gives only the name.
    EXPECT_EQ(programmer_from("ROM.BIN\r\n\r\r\r", {"--keys", "\\e"}).exit_code, 1);
    const e2e::Spawned ran_out = programmer_from("ROM.BIN\r\n\r\r\r", {"--keys", "\\r"});
    EXPECT_EQ(ran_out.exit_code, sim::broken_run_exit_code);
    EXPECT_NE(ran_out.err.find("no key left for the program (--keys ran out and standard input is no terminal)"),
              std::string::npos)
        << ran_out.err;
}

}  // namespace
