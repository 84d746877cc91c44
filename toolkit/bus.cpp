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

// Both reads that end with the idle word: `control` for `sample_waits`
// wait-port writes, the data from the register, then idle, each step
// followed by a settle_wait.
__attribute__((always_inline)) static inline uint8_t read_then_idle(uint16_t io_base, uint16_t address,
                                                                    uint8_t control, uint32_t sample_waits) {
    uint16_t port = flash_register_port(io_base);
    port_out32(port, bus_word(control, address, 0));
    wait_port_writes(sample_waits);
    uint8_t data = static_cast<uint8_t>(port_in32(port) >> 24);
    settle_wait();
    port_out32(port, bus_word(control_idle, 0, 0));
    settle_wait();
    return data;
}

// Reads with CE# inactive, as the 27C256 is wired in this socket.
uint8_t rom_read_byte_w10(uint16_t io_base, uint16_t address) {
    return read_then_idle(io_base, address, control_read_oe, 10);
}

uint8_t rom_read_byte_w8(uint16_t io_base, uint16_t address) {
    return read_then_idle(io_base, address, control_read, 8);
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
