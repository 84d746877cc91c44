// The guide as it goes onto the disk: README.TXT in CP932, README.ENG in
// ASCII, LICENSE.TXT; CR LF line ends, at most 80 columns. And the message
// tables: every text the nine programs print, taken from their sources and
// found in their .COM files, appears in the table of README.TXT as printed,
// and its ASCII parts appear in the table of README.ENG.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/dist/source_texts.h"
#include "tests/support/cp932.h"
#include "tests/support/files.h"
#include "variants/catalog.h"

#if !defined(DIST_FILES_DIR) || !defined(PC98_DOS_DIR) || !defined(PROGRAM_SOURCES_LIST) || !defined(LICENSE_FILE)
#error "the guide's paths must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::to_cp932;
using testing_support::to_utf8;

constexpr size_t max_columns = 80;
constexpr const char* txt_table_heading = "8. 画面の表示とその意味";
constexpr const char* txt_next_heading = "9. 終了コードとバッチファイル";
constexpr const char* eng_table_heading = "8. What the programs print";
constexpr const char* eng_next_heading = "9. Exit codes and batch files";

std::string guide(const char* name) { return read_text(fs::path(DIST_FILES_DIR) / name); }

bool shift_jis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The columns a CP932 line takes on the PC-98's screen: a double-byte
// character two, every other byte (half-width katakana too) one.
size_t columns(const std::string& line) {
    size_t n = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (shift_jis_lead(static_cast<uint8_t>(line[i])))
            ++i, n += 2;
        else
            ++n;
    }
    return n;
}

// The lines of a CR LF text; a line break of any other kind fails the test.
std::vector<std::string> crlf_lines(const std::string& text, const char* name) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << name << ": the last line has no line end";
            break;
        }
        std::string line = text.substr(start, lf - start);
        if (line.empty() || line.back() != '\r')
            ADD_FAILURE() << name << ":" << lines.size() + 1 << ": LF without CR";
        else
            line.pop_back();
        if (line.find('\r') != std::string::npos) ADD_FAILURE() << name << ":" << lines.size() + 1 << ": a lone CR";
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

void expect_plain_lines(const std::vector<std::string>& lines, const char* name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(columns(lines[i]), max_columns) << name << ":" << i + 1 << ": " << to_utf8(lines[i]);
        for (char c : lines[i]) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (b < 0x20 || b == 0x7F) ADD_FAILURE() << name << ":" << i + 1 << ": control character " << int{b};
        }
    }
}

TEST(Guide, readme_txt_is_cp932_in_crlf_lines_of_80_columns) {
    const std::string text = guide("README.TXT");
    std::string utf8;
    ASSERT_NO_THROW(utf8 = to_utf8(text)) << "README.TXT does not decode as CP932";
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character";
    EXPECT_NE(utf8.find("説明書"), std::string::npos) << "README.TXT is not the Japanese guide";
    const std::vector<std::string> lines = crlf_lines(text, "README.TXT");
    EXPECT_GT(lines.size(), 100u);
    expect_plain_lines(lines, "README.TXT");
}

TEST(Guide, readme_eng_is_ascii_in_crlf_lines_of_80_columns) {
    const std::string text = guide("README.ENG");
    for (size_t i = 0; i < text.size(); ++i) {
        ASSERT_LT(static_cast<uint8_t>(text[i]), 0x80) << "README.ENG: a byte above 7Fh at " << i;
    }
    const std::vector<std::string> lines = crlf_lines(text, "README.ENG");
    EXPECT_GT(lines.size(), 100u);
    expect_plain_lines(lines, "README.ENG");
}

TEST(Guide, license_txt_is_the_license_in_crlf_lines) {
    std::string want;
    for (char c : read_text(LICENSE_FILE)) {
        if (c == '\n') want += '\r';
        want += c;
    }
    EXPECT_EQ(guide("LICENSE.TXT"), want);
    EXPECT_NE(want.find("MIT License"), std::string::npos);
}

// Numbered section headings: a line "N. ..." over a line of dashes.
std::vector<int> section_numbers(const std::vector<std::string>& lines) {
    std::vector<int> numbers;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        const size_t dot = l.find(". ");
        if (dot == 0 || dot == std::string::npos || l.find_first_not_of("0123456789") != dot) continue;
        if (lines[i + 1].empty() || lines[i + 1].find_first_not_of('-') != std::string::npos) continue;
        numbers.push_back(std::stoi(l.substr(0, dot)));
    }
    return numbers;
}

TEST(Guide, both_languages_have_the_same_sections) {
    const std::vector<int> txt = section_numbers(crlf_lines(guide("README.TXT"), "README.TXT"));
    const std::vector<int> eng = section_numbers(crlf_lines(guide("README.ENG"), "README.ENG"));
    EXPECT_EQ(txt, eng);
    EXPECT_EQ(txt.size(), 13u);
}

// The lines from `heading` up to `next`, blanks squeezed, as one text.
std::string table_section(const std::vector<std::string>& lines, const std::string& heading, const std::string& next) {
    std::string section;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line == heading)
            inside = true;
        else if (line == next)
            break;
        if (inside) section += dist_test::squeeze_blanks(" " + line);
    }
    if (!inside) ADD_FAILURE() << "no heading \"" << heading << "\"";
    return section + " ";
}

struct PrintedText {
    std::string fragment;  // UTF-8
    std::string where;     // the first literal it came from
};

// Every fragment of every literal in the programs' sources. Each must be
// in a shipped .COM (as CP932 bytes), and each .COM must hold some, or the
// sources were not read right.
std::vector<PrintedText> printed_texts() {
    std::vector<std::string> coms;
    for (const variants::ProgramInfo& p : variants::program_catalog) {
        coms.push_back(read_text(fs::path(PC98_DOS_DIR) / p.com_name));
    }
    std::vector<PrintedText> texts;
    std::set<std::string> seen;
    std::vector<int> found_in(coms.size(), 0);
    const std::string list = read_text(PROGRAM_SOURCES_LIST);
    for (size_t start = 0; start < list.size();) {
        const size_t end = list.find('\n', start);
        const std::string file = list.substr(start, end - start);
        start = end + 1;
        if (file.empty()) continue;
        for (const dist_test::SourceText& literal : dist_test::string_literals(read_text(file), file)) {
            for (const std::string& fragment : dist_test::visible_fragments(literal.bytes)) {
                const std::string bytes = to_cp932(fragment);
                bool shipped = false;
                for (size_t c = 0; c < coms.size(); ++c) {
                    if (coms[c].find(bytes) != std::string::npos) shipped = true, ++found_in[c];
                }
                if (shipped && seen.insert(fragment).second) texts.push_back({fragment, literal.where});
                // Either the sources were read wrong or the text is dead.
                EXPECT_TRUE(shipped) << "no .COM holds \"" << fragment << "\" (" << literal.where << ")";
            }
        }
    }
    for (size_t c = 0; c < coms.size(); ++c) {
        EXPECT_GT(found_in[c], 0) << variants::program_catalog[c].com_name << " holds none of the texts read";
    }
    return texts;
}

TEST(Guide, every_text_the_programs_print_is_in_the_table_of_readme_txt) {
    const std::string table =
        table_section(crlf_lines(to_utf8(guide("README.TXT")), "README.TXT"), txt_table_heading, txt_next_heading);
    const std::vector<PrintedText> texts = printed_texts();
    EXPECT_GT(texts.size(), 50u);
    for (const PrintedText& t : texts) {
        EXPECT_NE(table.find(dist_test::squeeze_blanks(t.fragment)), std::string::npos)
            << "README.TXT, section 8, lacks \"" << t.fragment << "\" (" << t.where << ")";
    }
}

// The ASCII runs of a fragment with a letter or digit, blanks and . , ; :
// trimmed from their ends.
std::vector<std::string> ascii_parts(const std::string& fragment) {
    std::vector<std::string> parts;
    std::string run;
    auto cut = [&] {
        const size_t first = run.find_first_not_of(" .,;:");
        if (first != std::string::npos) {
            const std::string part = run.substr(first, run.find_last_not_of(" .,;:") - first + 1);
            for (char c : part) {
                if (isalnum(static_cast<unsigned char>(c))) {
                    parts.push_back(part);
                    break;
                }
            }
        }
        run.clear();
    };
    for (char c : fragment) {
        if (static_cast<uint8_t>(c) < 0x80)
            run += c;
        else
            cut();
    }
    cut();
    return parts;
}

TEST(Guide, the_ascii_of_every_printed_text_is_in_the_table_of_readme_eng) {
    const std::string table =
        table_section(crlf_lines(guide("README.ENG"), "README.ENG"), eng_table_heading, eng_next_heading);
    for (const PrintedText& t : printed_texts()) {
        for (const std::string& part : ascii_parts(t.fragment)) {
            EXPECT_NE(table.find(dist_test::squeeze_blanks(part)), std::string::npos)
                << "README.ENG, section 8, lacks \"" << part << "\" of \"" << t.fragment << "\" (" << t.where << ")";
        }
    }
}

}  // namespace
