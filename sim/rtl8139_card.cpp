#include "sim/rtl8139_card.h"

namespace sim {

namespace {

constexpr uint16_t realtek_vendor_id = 0x10EC;
constexpr uint16_t realtek_8139_device_id = 0x8139;
constexpr uint16_t accton_vendor_id = 0x1113;
constexpr uint16_t accton_1211_device_id = 0x1211;

constexpr uint32_t bar_io_space_bit = 0x1;
constexpr uint32_t bar_io_base_bits = 0xFFFFFF00;  // the window is 256 ports
constexpr uint32_t io_space_top = 0xFFFF;
constexpr uint32_t a16_bit = 1u << 16;

}  // namespace

bool Rtl8139Card::is_family_member(const PciFunction& f) {
    return (f.vendor_id == realtek_vendor_id && f.device_id == realtek_8139_device_id) ||
           (f.vendor_id == accton_vendor_id && f.device_id == accton_1211_device_id);
}

Rtl8139Card::Rtl8139Card(const PciFunction& function) : function_(function) {
    const uint32_t base = function.bar0 & bar_io_base_bits;
    has_window_ = (function.bar0 & bar_io_space_bit) != 0 && base <= io_space_top;
    io_base_ = has_window_ ? static_cast<uint16_t>(base) : 0;
    switch (function.socket_wiring) {
    case SocketWiring::full_32_pin: break;
    case SocketWiring::pins_28:
        wired_bits_ = ~a16_bit;
        unwired_high_bits_ = we_n_bit;
        break;
    case SocketWiring::we_inactive: unwired_high_bits_ = we_n_bit; break;
    }
}

uint32_t Rtl8139Card::read_flash_register(TimeNs now) {
    return (word_ & register_low_bits) | (static_cast<uint32_t>(read_data_lines(now)) << data_shift);
}

uint8_t Rtl8139Card::read_data_lines(TimeNs now) {
    const DataOut out = socket_.data_out(now);
    return out.driven ? out.value : floating_bus;
}

}  // namespace sim
