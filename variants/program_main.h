// Each program's file ends with PROGRAM_MAIN(its entry): in the DOS build
// that is the program's main; the host build calls the entry directly.
#pragma once

#if defined(PC98_DOS)
#define PROGRAM_MAIN(entry) \
    int main() { return entry(); }
#else
#define PROGRAM_MAIN(entry)
#endif
