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
}

SocketLines Rtl8139Card::lines_for(uint32_t word) {
    SocketLines lines;
    lines.address = word & address_bits;
    lines.data = static_cast<uint8_t>(word >> data_shift);
    if (word & software_enable_bit) {
        lines.we_n = (word & we_n_bit) != 0;
        lines.oe_n = (word & oe_n_bit) != 0;
        lines.ce_n = (word & ce_n_bit) != 0;
    }
    return lines;
}

SocketLines Rtl8139Card::socket_lines_for(uint32_t word) const {
    SocketLines lines = lines_for(word);
    switch (function_.socket_wiring) {
    case SocketWiring::full_32_pin: break;
    case SocketWiring::pins_28:
        lines.address &= ~a16_bit;
        lines.we_n = true;
        break;
    case SocketWiring::we_inactive: lines.we_n = true; break;
    }
    return lines;
}

void Rtl8139Card::write_flash_register(uint32_t word, TimeNs now) {
    word_ = word;
    socket_.drive(socket_lines_for(word), now);
}

uint32_t Rtl8139Card::read_flash_register(TimeNs now) {
    return (word_ & register_low_bits) | (static_cast<uint32_t>(read_data_lines(now)) << data_shift);
}

uint8_t Rtl8139Card::read_data_lines(TimeNs now) {
    const DataOut out = socket_.data_out(now);
    return out.driven ? out.value : floating_bus;
}

}  // namespace sim
