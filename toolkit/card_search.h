// The start-up's card search as data: which cards it asks the PCI BIOS for,
// in which order, and which BAR0 gives it an I/O base. The DOS programs run
// it (toolkit/startup.cpp); pc98run follows the same data to tell which
// card's socket a program will reach (pc98run/chip_placement.cpp).
#pragma once

#include <stdint.h>

#include "toolkit/pci_ids.h"

enum class SearchOrder : uint8_t { realtek_first, accton_first };

struct CardIds {
    uint16_t vendor_id, device_id;
};

constexpr CardIds realtek_card = {realtek_vendor_id, realtek_device_id};
constexpr CardIds accton_card = {accton_vendor_id, accton_device_id};

// Each pair is asked for with index 0: the first function with those IDs.
// The search stops at the first whose BAR0 gives a base.
constexpr int cards_searched = 2;
constexpr CardIds search_realtek_first[cards_searched] = {realtek_card, accton_card};
constexpr CardIds search_accton_first[cards_searched] = {accton_card, realtek_card};

constexpr const CardIds* card_search(SearchOrder order) {
    return order == SearchOrder::realtek_first ? search_realtek_first : search_accton_first;
}

// The base BAR0 gives: I/O space with bits 4-7 clear, the low byte's flags
// dropped; 0 for any other BAR0.
constexpr uint32_t bar_flag_bits = 0xFF;
constexpr uint32_t bar0_io_base(uint32_t bar0) {
    if ((bar0 & bar_io_space) == 0) return 0;
    if ((bar0 & bar_must_be_clear) != 0) return 0;
    return bar0 & ~bar_flag_bits;
}

// The programs keep 16 bits of that base; a card whose kept base is 0 is
// passed over like one with no base.
constexpr uint16_t kept_io_base(uint32_t bar0) { return static_cast<uint16_t>(bar0_io_base(bar0)); }
