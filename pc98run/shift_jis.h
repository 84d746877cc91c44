// Shift-JIS (code page 932) to UTF-8 for the host's terminal, as a stream:
// the guest writes a character's two bytes in separate calls at times, so a
// lead byte at the end of one piece waits for the next. Escape sequences and
// the rest of ASCII pass through unchanged.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace pc98run {

class ShiftJisToUtf8 {
public:
    ShiftJisToUtf8();  // throws std::runtime_error when the C library lacks CP932
    ~ShiftJisToUtf8();
    ShiftJisToUtf8(const ShiftJisToUtf8&) = delete;
    ShiftJisToUtf8& operator=(const ShiftJisToUtf8&) = delete;

    // The UTF-8 of every whole character so far; a byte that is no
    // character becomes U+FFFD.
    std::string convert(std::string_view bytes);
    // A lead byte still waiting at the end of the stream: U+FFFD.
    std::string finish();

private:
    iconv_t cd_;
    std::string pending_;  // an incomplete character's bytes
};

}  // namespace pc98run
