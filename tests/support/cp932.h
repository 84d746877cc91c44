// Shift-JIS (code page 932) <-> UTF-8 for tests: the programs write CP932,
// the expectations are written in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

std::string to_cp932(std::string_view utf8);
std::string to_utf8(std::string_view cp932);

}  // namespace testing_support
