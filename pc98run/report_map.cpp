/*
 * Sorts the addresses of the chip and the data file into four states and sums them up for drawing.
 * chip_map walks the addresses once from the lowest, asks byte_state about each, and folds the
 * answers into cells, counts and a short list of differences. The two name functions turn a state
 * into words for the page.
 */
#include "pc98run/report_map.h"

#include <algorithm>

#include "sim/chip_array.h"

namespace pc98run {

namespace {

constexpr size_t state_count = 4;

uint8_t array_byte(const MapInput& input, uint32_t address) {
    if (input.array.empty()) return sim::ChipArray::erased_byte;
    // The mask makes the wrap only while the array's size is a power of two: with 10000h bytes,
    // address 10005h reads 0005h.
    return input.array[address & (input.array.size() - 1)];
}

}  // namespace

// The match is tested before `reached`, so a byte that already held the file's value counts as
// wanted though no cycle came there. Blank needs FFh both read and held: FFh read over another
// held byte differs, if reached.
CellState byte_state(const MapInput& input, uint32_t address) {
    const uint8_t chip = address < input.read_back.size() ? input.read_back[address] : sim::ChipArray::erased_byte;
    const bool blank = chip == sim::ChipArray::erased_byte && array_byte(input, address) == sim::ChipArray::erased_byte;
    if (address >= input.file.size()) return blank ? CellState::erased : CellState::not_reached;
    if (chip == input.file[address]) return CellState::as_wanted;
    const bool reached = address < input.reached.size() && input.reached[address];
    if (!reached) return CellState::not_reached;
    return blank ? CellState::erased : CellState::differs;
}

ChipMap chip_map(const MapInput& input) {
    ChipMap map;
    map.chip_bytes = static_cast<uint32_t>(input.array.size());
    map.addresses = static_cast<uint32_t>(std::max(input.array.size(), input.file.size()));
    while (map.addresses / map.bytes_per_cell > ChipMap::max_cells) map.bytes_per_cell *= 2;
    // Rounded up, so a last partial cell has its place: 65537 addresses at 2 bytes a cell give
    // 32769 cells.
    map.cells.assign((map.addresses + map.bytes_per_cell - 1) / map.bytes_per_cell, CellState::as_wanted);
    map.state_counts.assign(state_count, 0);
    bool first_difference = true;
    for (uint32_t a = 0; a < map.addresses; ++a) {
        const CellState state = byte_state(input, a);
        ++map.state_counts[static_cast<size_t>(state)];
        CellState& cell = map.cells[a / map.bytes_per_cell];
        // Takes the worst by the enum's order, so a new state must be placed there by severity.
        cell = std::max(cell, state);
        // Past the file's end nothing is wanted: blank there is no difference.
        if (a >= input.file.size() || (state != CellState::differs && state != CellState::erased)) continue;
        const uint8_t chip = a < input.read_back.size() ? input.read_back[a] : sim::ChipArray::erased_byte;
        const uint8_t bits = static_cast<uint8_t>(chip ^ input.file[a]);
        map.bits_differing |= bits;
        // The first difference seeds the mask, since ANDing into its initial 0 would stay 0.
        // Differences of 01h and 03h give 01h here and 03h in bits_differing.
        map.bits_always_differing = first_difference ? bits : map.bits_always_differing & bits;
        first_difference = false;
        if (map.first_differences.size() < ChipMap::differences_listed)
            map.first_differences.push_back({a, chip, input.file[a]});
    }
    return map;
}

const char* state_name(CellState state) {
    switch (state) {
    case CellState::as_wanted: return "as the file wants";
    case CellState::not_reached: return "not reached by the program";
    case CellState::erased: return "erased, never written";
    case CellState::differs: return "differs";
    }
    return "";
}

const char* state_class(CellState state) {
    switch (state) {
    case CellState::as_wanted: return "as_wanted";
    case CellState::not_reached: return "not_reached";
    case CellState::erased: return "erased";
    case CellState::differs: return "differs";
    }
    return "";
}

}  // namespace pc98run
