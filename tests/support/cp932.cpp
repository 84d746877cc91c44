#include "tests/support/cp932.h"

#include <iconv.h>

#include <stdexcept>

namespace testing_support {

static std::string convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("text does not convert");
    out.resize(out.size() - dst_left);
    return out;
}

std::string to_cp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8); }
std::string to_utf8(std::string_view cp932) { return convert("UTF-8", "CP932", cp932); }

}  // namespace testing_support
