// The JEDEC chip models under test, with the facts the tests check them by.
#pragma once

#include <stdint.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/chip_model.h"

namespace chips_jedec {

enum class Writes { pages, bytes };

struct ChipCase {
    const char* name;
    uint32_t capacity_bytes;
    uint16_t id;  // device << 8 | vendor
    Writes writes;
    sim::TimeNs chip_erase_ns;
};

constexpr sim::TimeNs ms = 1'000'000;
constexpr sim::TimeNs us = 1'000;

inline const ChipCase all_chips[] = {
    {"at29c512", 64 * 1024, 0x5D1F, Writes::pages, 20 * ms},
    {"at29c010a", 128 * 1024, 0xD51F, Writes::pages, 20 * ms},
    {"sst39sf010a", 128 * 1024, 0xB5BF, Writes::bytes, 100 * ms},
};

inline void PrintTo(const ChipCase& chip, std::ostream* out) { *out << chip.name; }

inline std::string chip_case_name(const testing::TestParamInfo<ChipCase>& info) { return info.param.name; }

}  // namespace chips_jedec
