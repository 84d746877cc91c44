// Length of a NUL-terminated text.
#include "platform/platform.h"

uint16_t text_length(const char* text) {
#if defined(PC98_DOS)
    // REPNE SCASB on ES:DI (ES is our own segment): CX counts down from
    // FFFFh past the NUL.
    uint16_t left = 0xFFFF;
    asm volatile("repne scasb" : "+D"(text), "+c"(left) : "a"(0) : "memory", "cc");
    return static_cast<uint16_t>(0xFFFF - left - 1);
#else
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
#endif
}
