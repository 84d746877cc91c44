// The programs of the suite, one line each. A program is its line here and
// its file variants/<id>.cpp, which holds its VariantConfig and <id>_main.
//
// Each line is PROGRAM(id, name, .COM stem, kind, search order, reach,
// largest file, chips made for...): the kind is flash (a JEDEC flash
// programmer), reader (an EPROM reader) or eprom (an EPROM programmer); the
// search order is how its card search goes; its cycles reach chip addresses
// 0 to reach - 1; the largest file is the most bytes of a data file it takes
// (1 byte at least: an empty or a larger file it refuses with exit code
// 255), 0 for a reader, which takes no file and creates one of reach bytes;
// the chips are pc98run --chip names, the default first: every chip the
// program's cycles serve (epdump-512's read cycle is also a valid read of the
// 32-pin flash chips and the 27C1000 as sim/chips/socket_wiring.cpp seats
// them).
//
// C++ reads this file through the PROGRAM macro (variants/catalog.h,
// entries.h, programs.cpp); CMake (variants/CMakeLists.txt) and
// scripts/bench.sh read it line by line: one line per program, starting with
// PROGRAM( and the first four fields as below.
// clang-format off
PROGRAM(bootrw_page, "bootrw-page", BRWPAGE,  flash,  realtek_first, sixteen_address_bits, max_rom_file_size, "at29c512", "at29c010a")
PROGRAM(bootrw_byte, "bootrw-byte", BRWBYTE,  flash,  realtek_first, sixteen_address_bits, max_rom_file_size, "sst39sf010a")
PROGRAM(epdump_64,   "epdump-64",   EPDUMP64, reader, realtek_first, 8192,                 0,                 "27c64", "27c128")
PROGRAM(epdump_128,  "epdump-128",  EPDMP128, reader, realtek_first, 16384,                0,                 "27c128")
PROGRAM(epdump_256,  "epdump-256",  EPDMP256, reader, realtek_first, 32768,                0,                 "27c256")
PROGRAM(epdump_512,  "epdump-512",  EPDMP512, reader, realtek_first, 65536,                0,                 "27c512", "at29c512", "at29c010a", "sst39sf010a", "27c1000")
PROGRAM(eprog_64,    "eprog-64",    EPROG64,  eprom,  accton_first,  sixteen_address_bits, max_rom_file_size, "27c64", "27c128")
PROGRAM(eprog_256,   "eprog-256",   EPROG256, eprom,  accton_first,  sixteen_address_bits, max_rom_file_size, "27c256")
PROGRAM(bootrw_1000, "bootrw-1000", BRW1000,  eprom,  realtek_first, sixteen_address_bits, max_rom_file_size, "27c1000")
// clang-format on
