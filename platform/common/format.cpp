// The formatter behind eprintf: %s %c %d %ld %u %lu %X %lX and %%, with the
// flags '-' and '0', a field width and a precision, as the C library's
// printf treats them. No floating point, and all arithmetic on unsigned long
// (32 bits in the DOS build, which has no 64-bit division).
#include <stddef.h>

#include "platform/common/text_sink.h"
#include "platform/platform.h"

namespace {

constexpr char digit_chars[] = "0123456789ABCDEF";
constexpr int no_precision = -1;

struct Conversion {
    bool left_align = false;
    bool zero_pad = false;
    int width = 0;
    int precision = no_precision;
};

void put(TextSink& sink, char c) {
    if (sink.used == sink.capacity && sink.drain != nullptr) sink.drain(sink);
    if (sink.used < sink.capacity) sink.out[sink.used++] = c;
    ++sink.total;
}

// `length` bytes of `text`: one copy while the buffer has room (texts are
// formatted between the programs' bus cycles), a byte at a time into a
// sink that drains or cuts off.
void put_bytes(TextSink& sink, const char* text, int length) {
    if (length <= sink.capacity - sink.used) {
        __builtin_memcpy(sink.out + sink.used, text, static_cast<size_t>(length));
        sink.used += length;
        sink.total += length;
        return;
    }
    for (int i = 0; i < length; ++i) put(sink, text[i]);
}

void put_repeated(TextSink& sink, char c, int count) {
    for (; count > 0; --count) put(sink, c);
}

// `length` bytes of `text` in a field of conversion.width.
void put_field(TextSink& sink, const Conversion& conversion, const char* text, int length) {
    if (!conversion.left_align) put_repeated(sink, ' ', conversion.width - length);
    put_bytes(sink, text, length);
    if (conversion.left_align) put_repeated(sink, ' ', conversion.width - length);
}

void put_string(TextSink& sink, const Conversion& conversion, const char* text) {
    if (text == nullptr) text = "(null)";
    int length = 0;
    if (conversion.precision == no_precision) {
        length = text_length(text);
    } else {
        while (length < conversion.precision && text[length] != '\0') ++length;
    }
    put_field(sink, conversion, text, length);
}

void put_number(TextSink& sink, const Conversion& conversion, unsigned long magnitude, bool negative, unsigned base) {
    char digits[24];  // 64-bit unsigned long in decimal is 20 digits
    int count = 0;
    // A precision of 0 prints the value 0 as no digits at all.
    if (magnitude != 0 || conversion.precision != 0) {
        do {
            digits[count++] = digit_chars[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    int zeros = conversion.precision > count ? conversion.precision - count : 0;
    int length = (negative ? 1 : 0) + zeros + count;
    // The '0' flag pads with zeros after the sign; a precision overrides it.
    if (conversion.zero_pad && !conversion.left_align && conversion.precision == no_precision &&
        conversion.width > length) {
        zeros += conversion.width - length;
        length = conversion.width;
    }
    if (!conversion.left_align) put_repeated(sink, ' ', conversion.width - length);
    if (negative) put(sink, '-');
    put_repeated(sink, '0', zeros);
    while (count > 0) put(sink, digits[--count]);
    if (conversion.left_align) put_repeated(sink, ' ', conversion.width - length);
}

// Reads a run of decimal digits at *p.
int read_count(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return value;
}

}  // namespace

void format_into(TextSink& sink, const char* format, va_list args) {
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* text = p;
            while (*p != '%' && *p != '\0') ++p;
            put_bytes(sink, text, static_cast<int>(p - text));
            continue;
        }
        const char* start = p++;
        Conversion conversion;
        for (;; ++p) {
            if (*p == '-')
                conversion.left_align = true;
            else if (*p == '0')
                conversion.zero_pad = true;
            else
                break;
        }
        conversion.width = read_count(p);
        if (*p == '.') {
            ++p;
            conversion.precision = read_count(p);
        }
        bool is_long = *p == 'l';
        if (is_long) ++p;
        switch (*p) {
        case 'd': {
            long value = is_long ? va_arg(args, long) : va_arg(args, int);
            // Negate in unsigned arithmetic so that the most negative value works.
            unsigned long magnitude = static_cast<unsigned long>(value);
            if (value < 0) magnitude = 0 - magnitude;
            put_number(sink, conversion, magnitude, value < 0, 10);
            break;
        }
        case 'u':
        case 'X': {
            unsigned long value = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            put_number(sink, conversion, value, false, *p == 'u' ? 10 : 16);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            put_field(sink, conversion, &c, 1);
            break;
        }
        case 's': put_string(sink, conversion, va_arg(args, const char*)); break;
        case '%': put(sink, '%'); break;
        default:
            // Not a conversion this formatter knows: the text stands as written.
            while (start < p) put(sink, *start++);
            continue;
        }
        ++p;
    }
}

int format_text(char* out, int size, const char* format, va_list args) {
    TextSink sink{out, size > 0 ? size - 1 : 0, 0, 0, nullptr};
    format_into(sink, format, args);
    if (size > 0) out[sink.used] = '\0';
    return sink.total;
}
