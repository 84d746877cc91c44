// One line from standard input, a byte at a time through DOS (3Fh on handle
// 0), so that nothing past the line's end is taken from the stream. LF ends
// the line; a CR just before it (or before the end of input) is dropped.
#include "platform/platform.h"

LineStatus read_line(char* buffer, uint16_t size) {
    uint16_t length = 0;
    bool got_any = false;
    bool overflow = size == 0;  // not even the NUL fits
    bool pending_cr = false;
    auto store = [&](char c) {
        if (length + 1 < size)
            buffer[length++] = c;
        else
            overflow = true;
    };
    for (;;) {
        char c;
        DosStatus status = dos_read_near(dos_standard_input, &c, 1);
        if (status.failed || status.value == 0) {
            if (!got_any) return LineStatus::end_of_input;
            break;
        }
        got_any = true;
        if (c == '\n') break;
        // A CR is data only when something other than the line end follows it.
        if (pending_cr) store('\r');
        pending_cr = c == '\r';
        if (!pending_cr) store(c);
    }
    if (size > 0) buffer[length] = '\0';
    return overflow ? LineStatus::too_long : LineStatus::ok;
}
