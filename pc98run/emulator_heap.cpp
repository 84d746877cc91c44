// The CPU emulator's heap in the test build: its library, linked in
// statically there, has its calls to the C heap renamed to these
// (emulator_heap.syms), and they go to the C library's own allocator.
//
// Why: the emulator takes several small blocks from the heap and gives
// them back on every guest memory write. Under AddressSanitizer each of
// those costs a stack trace and a trip through the quarantine, which was
// half the time of a long run. The emulator's code is not instrumented, so
// the sanitizer learnt nothing from its blocks; our own code keeps every
// check. No block crosses between the two heaps: pc98run hands the emulator
// only memory it owns and frees, and takes none of the emulator's.
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

extern "C" {

// The C library's allocator under its own names, which no sanitizer replaces.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* pc98_emulator_malloc(size_t size) { return __libc_malloc(size); }
void* pc98_emulator_calloc(size_t count, size_t size) { return __libc_calloc(count, size); }
void* pc98_emulator_realloc(void* block, size_t size) { return __libc_realloc(block, size); }
void pc98_emulator_free(void* block) { __libc_free(block); }

// The sanitizer replaces __libc_memalign as well (the dynamic loader takes
// its thread-local blocks from it): the C library's own is the next one.
using Memalign = void* (*)(size_t alignment, size_t size);

int pc98_emulator_posix_memalign(void** block, size_t alignment, size_t size) {
    static const Memalign libc_memalign = reinterpret_cast<Memalign>(dlsym(RTLD_NEXT, "__libc_memalign"));
    if (libc_memalign == nullptr) return ENOMEM;
    void* p = libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *block = p;
    return 0;
}

char* pc98_emulator_strdup(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(__libc_malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

// vasprintf itself would take its buffer from the sanitizer's heap.
int pc98_emulator_vasprintf_chk(char** text, int, const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    char* buffer = length < 0 ? nullptr : static_cast<char*>(__libc_malloc(static_cast<size_t>(length) + 1));
    if (buffer != nullptr) vsnprintf(buffer, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    *text = buffer;
    return buffer == nullptr ? -1 : length;
}
}
