// Formatted output to standard error. The text goes out through DOS (40h on
// handle 2) before the call returns, in pieces of a stack buffer, so a text
// of any length is written whole. The buffer holds every line the programs
// print (a 255-character file name included) in one piece, so no DOS write
// ends inside a Shift-JIS pair.
#include "platform/common/text_sink.h"
#include "platform/platform.h"

namespace {

constexpr int eprintf_piece_bytes = 512;

void write_piece(TextSink& sink) {
    if (sink.used > 0) dos_write_near(dos_standard_error, sink.out, static_cast<uint16_t>(sink.used));
    sink.used = 0;
}

}  // namespace

void eprintf(const char* format, ...) {
    char piece[eprintf_piece_bytes];
    TextSink sink{piece, eprintf_piece_bytes, 0, 0, write_piece};
    va_list args;
    va_start(args, format);
    format_into(sink, format, args);
    va_end(args);
    write_piece(sink);
}
