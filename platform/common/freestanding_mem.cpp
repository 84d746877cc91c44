// The memory functions GCC may call even when freestanding (struct copies,
// zeroed arrays). DOS build only: the host build has its C library's.
// Loop distribution is off here, or GCC would turn these loops back into
// calls to themselves.
#include <stddef.h>

#define NO_LIBCALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

// REP MOVSB: DS:SI to ES:DI, and ES is our own segment, as DS is.
NO_LIBCALLS void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

NO_LIBCALLS void* memmove(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    if (d <= s) {
        while (count-- > 0) *d++ = *s++;
    } else {
        while (count-- > 0) d[count] = s[count];
    }
    return destination;
}

NO_LIBCALLS void* memset(void* destination, int value, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    while (count-- > 0) *d++ = static_cast<unsigned char>(value);
    return destination;
}

NO_LIBCALLS int memcmp(const void* a, const void* b, size_t count) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (; count > 0; --count, ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
