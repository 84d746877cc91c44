// The nine programs of the suite: names, .COM names and the chip each is for.
// Plain data, so that the runners can use it without linking the programs.
#pragma once

namespace variants {

struct ProgramInfo {
    const char* name;          // "bootrw-page"
    const char* com_name;      // "BRWPAGE.COM"
    const char* default_chip;  // the chip kind pc98run puts in the socket by default
    bool reads_chip;           // a reader: its default chip holds a recognisable pattern, not blank
};

inline constexpr int program_count = 9;

inline constexpr ProgramInfo program_catalog[program_count] = {
    {"bootrw-page", "BRWPAGE.COM", "at29c512", false},
    {"bootrw-byte", "BRWBYTE.COM", "sst39sf010a", false},
    {"epdump-64", "EPDUMP64.COM", "27c64", true},
    {"epdump-128", "EPDMP128.COM", "27c128", true},
    {"epdump-256", "EPDMP256.COM", "27c256", true},
    {"epdump-512", "EPDMP512.COM", "27c512", true},
    {"eprog-64", "EPROG64.COM", "27c64", false},
    {"eprog-256", "EPROG256.COM", "27c256", false},
    {"bootrw-1000", "BRW1000.COM", "27c1000", false},
};

inline constexpr bool program_reads_chip(const ProgramInfo& p) { return p.reads_chip; }

}  // namespace variants
