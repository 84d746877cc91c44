#include "toolkit/bus.h"

void bus_idle(uint16_t io_base) {
    port_out32(flash_register_port(io_base), bus_word(control_idle, 0, 0));
    wait_port_writes(4);
}

// Leaves the chip selected with its outputs on until the next word.
uint8_t rom_read_byte(uint16_t io_base, uint16_t address) {
    port_out32(flash_register_port(io_base), bus_word(control_read, address, 0));
    wait_port_writes(1);
    uint8_t data = port_in8(flash_data_port(io_base));
    settle_wait();
    return data;
}

// Reads with CE# inactive, as the 27C256 is wired in this socket.
uint8_t rom_read_byte_w10(uint16_t io_base, uint16_t address) {
    uint16_t port = flash_register_port(io_base);
    port_out32(port, bus_word(control_read_oe, address, 0));
    wait_port_writes(10);
    uint8_t data = static_cast<uint8_t>(port_in32(port) >> 24);
    settle_wait();
    port_out32(port, bus_word(control_idle, 0, 0));
    settle_wait();
    return data;
}

uint8_t rom_read_byte_w8(uint16_t io_base, uint16_t address) {
    uint16_t port = flash_register_port(io_base);
    port_out32(port, bus_word(control_read, address, 0));
    wait_port_writes(8);
    uint8_t data = static_cast<uint8_t>(port_in32(port) >> 24);
    settle_wait();
    port_out32(port, bus_word(control_idle, 0, 0));
    settle_wait();
    return data;
}

// Starts with OE# active (06h), not the hold word; no wait between the hold
// word and the strobe. Ends with the chip selected and the byte on its lines.
void rom_write_byte(uint16_t io_base, uint16_t address, uint8_t data) {
    uint16_t port = flash_register_port(io_base);
    port_out32(port, bus_word(control_read, address, data));
    wait_port_writes(1);
    port_out32(port, bus_word(control_hold, address, data));
    port_out32(port, bus_word(control_strobe, address, data));
    wait_port_writes(1);
    port_out32(port, bus_word(control_hold, address, data));
    wait_port_writes(1);
}
