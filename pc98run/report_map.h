// The chip map of a run's report: each address the chip or the data file
// has, in one of four states, and the cells a picture of it is made of.
//
//   as_wanted    the chip reads what the file has there
//   not_reached  the program put no byte of the file there: past the file's
//                end, or an address its cycles never came to
//   erased       the chip reads FFh and holds FFh, where the file wants
//                another byte: erased and never written (a lost page)
//   differs      the chip reads another byte than the file's (a stuck bit
//                reads so while the array holds what was written)
//
// Addresses past the chip's end are compared through the wrap, as a reader
// would find them: a file larger than the chip shows its upper half against
// what the lower half's addresses hold.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace pc98run {

enum class CellState : uint8_t { as_wanted, not_reached, erased, differs };  // worst last

struct MapInput {
    const std::vector<uint8_t>& read_back;  // the chip read through its socket, as long as the map
    const std::vector<uint8_t>& array;      // the chip's own array (its capacity)
    const std::vector<uint8_t>& file;       // the data file's bytes compared; empty: none
    const std::vector<bool>& reached;       // by socket address (A0-A16): the program's cycles came there
};

struct MapDifference {
    uint32_t address;
    uint8_t chip;
    uint8_t file;
};

struct ChipMap {
    // The most cells a map has: 256 x 256.
    static constexpr uint32_t max_cells = 0x10000;
    static constexpr uint32_t columns = 256;
    static constexpr size_t differences_listed = 16;

    uint32_t addresses = 0;  // the larger of the chip's and the file's
    uint32_t chip_bytes = 0;
    uint32_t bytes_per_cell = 1;
    std::vector<CellState> cells;                  // each the worst of its bytes
    std::vector<uint64_t> state_counts;            // bytes in each state, by CellState
    std::vector<MapDifference> first_differences;  // differs or erased, from the lowest address
    uint8_t bits_differing = 0;                    // the bits any difference has
    uint8_t bits_always_differing = 0;             // the bits every difference has
};

CellState byte_state(const MapInput& input, uint32_t address);
ChipMap chip_map(const MapInput& input);

const char* state_name(CellState state);
// Its name as one word: "as_wanted", "not_reached", "erased", "differs".
const char* state_class(CellState state);

}  // namespace pc98run
