#include "sim/ports.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void bad_size(int size_bytes) {
    throw std::invalid_argument("port access of " + std::to_string(size_bytes) + " bytes");
}

// The throw in a function of its own: the common sizes need no frame.
inline uint32_t size_mask(int size_bytes) {
    if (size_bytes == 1) return 0xFF;
    if (size_bytes == 2) return 0xFFFF;
    if (size_bytes == 4) return 0xFFFFFFFF;
    bad_size(size_bytes);
}

}  // namespace

Ports::Ports(const MachineConfig& config, Trace& trace, std::vector<Rtl8139Card>& cards)
    : trace_(trace), cards_(cards), clock_(config), sum_waits_(!clock_.has_interrupts()) {}

Rtl8139Card* Ports::card_for(uint16_t port) {
    for (Rtl8139Card& card : cards_) {
        if (card.decodes(port)) return &card;
    }
    return nullptr;
}

void Ports::hand_on_pending_waits() {
    const uint64_t count = pending_waits_;
    pending_waits_ = 0;
    stats_.port_writes += count;
    stats_.wait_writes += count;
    clock_.wait_writes(count);
    trace_.waits(count);
}

void Ports::other_out(uint16_t port, int size_bytes, uint32_t value) {
    hand_on_waits();
    value &= size_mask(size_bytes);
    ++stats_.port_writes;
    trace_.port_out(port, size_bytes, value);
    Rtl8139Card* card = card_for(port);
    if (card && size_bytes == 4 && (port & 0xFF) == Rtl8139Card::flash_register_offset) {
        clock_.card_access_begins();
        const TimeNs now = clock_.now();
        card->write_flash_register(value, now);
        clock_.card_access_done(false);
    }
}

uint32_t Ports::in(uint16_t port, int size_bytes) {
    hand_on_waits();
    uint32_t value = size_mask(size_bytes);
    ++stats_.port_reads;
    Rtl8139Card* card = card_for(port);
    if (card) {
        const uint16_t offset = port & 0xFF;
        const bool whole_register = size_bytes == 4 && offset == Rtl8139Card::flash_register_offset;
        if (whole_register || (size_bytes == 1 && offset == Rtl8139Card::flash_data_offset)) {
            clock_.card_access_begins();
            value = whole_register ? card->read_flash_register(clock_.now()) : card->read_data_lines(clock_.now());
            clock_.card_access_done(true);
        }
    }
    trace_.port_in(port, size_bytes, value);
    return value;
}

}  // namespace sim
