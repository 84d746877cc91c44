// The guide's statements of the programs' behaviour against the programs
// themselves: the exit codes of section 9 against the toolkit's, the sizes
// of sections 2 and 4 against the catalog and the chip models, and the
// number of keys section 6 gives each program against the prompts the
// shipped .COM shows under pc98run.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "sim/chips/registry.h"
#include "tests/e2e/spawn.h"
#include "tests/support/cp932.h"
#include "tests/support/files.h"
#include "toolkit/console.h"
#include "variants/catalog.h"

#if !defined(DIST_FILES_DIR) || !defined(PC98_DOS_DIR) || !defined(PC98RUN_EXE)
#error "the guide's, the programs' and pc98run's paths must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;

struct Language {
    const char* file;
    bool cp932;
    const char* section_2;
    const char* section_4;
    const char* section_6;
    const char* section_9;
    std::regex reader_size;            // a section 2 row: the reader's .COM, its size in KB
    std::regex keys_heading;           // a section 6 heading: the programs, then the number of keys
    std::vector<std::string> numbers;  // the number words of keys_heading, from one
};

const std::vector<Language>& languages() {
    static const std::vector<Language> all = {
        {"README.ENG",
         false,
         "2. Which program for which chip",
         "4. The image size rule",
         "6. Running a program",
         "9. Exit codes and batch files",
         std::regex(R"(([A-Z0-9]+\.COM) +copy (\d+) KB into a file)"),
         std::regex(R"(^[A-Za-z ]+ \(([A-Z0-9, ]+)\), (\w+) keys?:$)"),
         {"one", "two", "three"}},
        {"README.TXT",
         true,
         "2. チップとプログラムの対応",
         "4. イメージの大きさの決まり",
         "6. プログラムの実行",
         "9. 終了コードとバッチファイル",
         std::regex(R"(([A-Z0-9]+\.COM) +(\d+)KB をファイルに写す)"),
         std::regex(R"(^[^(]+ \(([A-Z0-9, ]+)\) はキー (\d)回:$)"),
         {"1", "2", "3"}},
    };
    return all;
}

std::vector<std::string> lines_of(const Language& language) {
    std::string text = read_text(fs::path(DIST_FILES_DIR) / language.file);
    if (language.cp932) text = testing_support::to_utf8(text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// The lines of the section under `heading`, up to the next section.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& heading) {
    std::vector<std::string> out;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool a_heading = i + 1 < lines.size() && !lines[i + 1].empty() &&
                               lines[i + 1].find_first_not_of('-') == std::string::npos && !lines[i].empty() &&
                               isdigit(static_cast<unsigned char>(lines[i][0]));
        if (a_heading && inside) break;
        if (a_heading && lines[i] == heading) inside = true;
        if (inside) out.push_back(lines[i]);
    }
    EXPECT_FALSE(out.empty()) << "no section \"" << heading << "\"";
    return out;
}

const variants::ProgramInfo* program_of(const std::string& stem) {
    for (const variants::ProgramInfo& p : variants::program_catalog) {
        if (std::string(p.com_name) == stem + ".COM" || std::string(p.com_name) == stem) return &p;
    }
    return nullptr;
}

uint32_t chip_bytes(std::string name) {
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const auto chip = sim::make_chip(name, {});
    EXPECT_NE(chip, nullptr) << name;
    return chip ? chip->contents().size() : 0;
}

TEST(GuideFacts, the_exit_codes_of_section_9_are_the_programs_own) {
    const std::set<int> programs = {exit_completed, exit_stopped, exit_verify_failed, exit_fatal};
    const std::regex row(R"(^  (\d+) +\S.*)");
    for (const Language& language : languages()) {
        std::set<int> listed;
        for (const std::string& line : section(lines_of(language), language.section_9)) {
            std::smatch m;
            if (std::regex_match(line, m, row)) listed.insert(std::stoi(m[1]));
        }
        EXPECT_EQ(listed, programs) << language.file;
    }
}

TEST(GuideFacts, the_sizes_of_sections_2_and_4_are_the_readers_and_the_chips) {
    const std::regex chip_size(R"(([0-9A-Z]+C[0-9A-Z]+) +(\d{1,2},\d{3}))");
    for (const Language& language : languages()) {
        const std::vector<std::string> lines = lines_of(language);
        int readers = 0;
        for (const std::string& line : section(lines, language.section_2)) {
            std::smatch m;
            if (!std::regex_search(line, m, language.reader_size)) continue;
            const variants::ProgramInfo* p = program_of(m[1]);
            ASSERT_NE(p, nullptr) << line;
            EXPECT_EQ(p->reach_bytes, std::stoul(m[2]) * 1024) << language.file << ": " << line;
            ++readers;
        }
        EXPECT_EQ(readers, 4) << language.file;
        int chips = 0;
        for (const std::string& line : section(lines, language.section_4)) {
            for (std::sregex_iterator it(line.begin(), line.end(), chip_size), end; it != end; ++it) {
                std::string digits = (*it)[2];
                digits.erase(digits.find(','), 1);
                EXPECT_EQ(chip_bytes((*it)[1]), std::stoul(digits)) << language.file << ": " << line;
                ++chips;
            }
        }
        EXPECT_EQ(chips, 4) << language.file;
    }
}

// Each program with more keys than it asks for: the prompts it showed.
int prompts_shown(const variants::ProgramInfo& p) {
    const testing_support::TempFolder folder;
    testing_support::write_bytes(folder.path() / "ROM.BIN", std::vector<uint8_t>(256, 0x00));
    const e2e::Spawned run =
        e2e::spawn({PC98RUN_EXE, "--drive", folder.path().string(), "--quiet", "--keys", "\\r\\r\\r\\r\\r",
                    std::string(PC98_DOS_DIR) + "/" + p.com_name, p.reads_chip ? "OUT.BIN" : "ROM.BIN"},
                   folder.path());
    const std::string prompt = "続けるにはどれかのキーを押して下さい. [ESC]で中止します.";
    int shown = 0;
    for (size_t at = run.out.find(prompt); at != std::string::npos; at = run.out.find(prompt, at + 1)) ++shown;
    return shown;
}

TEST(GuideFacts, the_keys_of_section_6_are_the_prompts_each_program_shows) {
    std::map<std::string, int> shown;
    for (const variants::ProgramInfo& p : variants::program_catalog) shown[p.com_name] = prompts_shown(p);
    for (const Language& language : languages()) {
        std::set<std::string> stated;
        for (const std::string& line : section(lines_of(language), language.section_6)) {
            std::smatch m;
            if (!std::regex_match(line, m, language.keys_heading)) continue;
            const auto number = std::find(language.numbers.begin(), language.numbers.end(), m[2].str());
            ASSERT_NE(number, language.numbers.end()) << line;
            const int keys = static_cast<int>(number - language.numbers.begin()) + 1;
            const std::string names = m[1];
            const std::regex name("[A-Z0-9]+");
            for (std::sregex_iterator it(names.begin(), names.end(), name), end; it != end; ++it) {
                const variants::ProgramInfo* p = program_of(it->str());
                ASSERT_NE(p, nullptr) << line;
                EXPECT_EQ(shown[p->com_name], keys) << language.file << ": " << line;
                stated.insert(p->com_name);
            }
        }
        EXPECT_EQ(stated.size(), shown.size()) << language.file << ": not every program's keys are stated";
    }
}

}  // namespace
