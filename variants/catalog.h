// The nine programs of the suite: names, .COM names and the chip each is for.
// Plain data, so that the runners can use it without linking the programs.
#pragma once

namespace variants {

struct ProgramInfo {
    const char* name;          // "bootrw-page"
    const char* com_name;      // "BRWPAGE.COM"
    const char* default_chip;  // the chip kind pc98run puts in the socket by default
};

inline constexpr int program_count = 9;

inline constexpr ProgramInfo program_catalog[program_count] = {
    {"bootrw-page", "BRWPAGE.COM", "at29c512"},
    {"bootrw-byte", "BRWBYTE.COM", "sst39sf010a"},
    {"epdump-64", "EPDUMP64.COM", "27c64"},
    {"epdump-128", "EPDMP128.COM", "27c128"},
    {"epdump-256", "EPDMP256.COM", "27c256"},
    {"epdump-512", "EPDMP512.COM", "27c512"},
    {"eprog-64", "EPROG64.COM", "27c64"},
    {"eprog-256", "EPROG256.COM", "27c256"},
    {"bootrw-1000", "BRW1000.COM", "27c1000"},
};

// True for the four readers: their default chip holds a recognisable
// pattern instead of being blank.
inline constexpr bool program_reads_chip(const ProgramInfo& p) {
    return p.name[0] == 'e' && p.name[2] == 'd';
}

}  // namespace variants
