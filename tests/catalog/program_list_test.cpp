// variants/program_list.h is read twice: by the C preprocessor into the
// catalog, and by CMake line by line into the .COM targets and the
// release's file list. A line that only one of them takes (indented, split,
// inside #if 0 or a block comment) would build a program pc98run does not
// know, or know one nobody builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "variants/catalog.h"

#ifndef COM_NAMES_READ_BY_CMAKE
#error "COM_NAMES_READ_BY_CMAKE (the .COM names as CMake read them, comma-separated) must be defined"
#endif

namespace {

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

TEST(ProgramList, the_build_reads_the_programs_the_catalog_holds_in_its_order) {
    std::vector<std::string> catalog;
    for (const variants::ProgramInfo& p : variants::program_catalog) catalog.push_back(p.com_name);
    EXPECT_EQ(split(COM_NAMES_READ_BY_CMAKE), catalog);
}

TEST(ProgramList, a_com_name_in_either_case_finds_its_program_and_nothing_else_finds_one) {
    using variants::program_by_com_name;
    for (const variants::ProgramInfo& p : variants::program_catalog) {
        EXPECT_EQ(program_by_com_name(p.com_name), &p);
        std::string lower = p.com_name;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(program_by_com_name(lower.c_str()), &p) << lower;
    }
    for (const char* other : {"", "BRWPAGE", "BRWPAGE.COMX", "BRWPAGE.CO", "bootrw-page", "XBRWPAGE.COM"}) {
        EXPECT_EQ(program_by_com_name(other), nullptr) << other;
    }
}

}  // namespace
