// An RTL8139-family network card (Realtek 10EC:8139, Accton 1113:1211) as a
// boot-ROM programmer sees it: a 256-port I/O window at BAR0 with the low
// byte cleared, and in it the 32-bit flash access register at D4h whose top
// byte (the data lines) can also be read alone at D7h.
//
// The flash access register word:
//   bits  0-15  A0-A15          bit 18  WE#  (active low)
//   bit     16  A16             bit 19  OE#  (active low)
//   bit     17  software access bit 20  CE#  (active low)
//               enable          bits 24-31  D0-D7
// With bit 17 clear the controller keeps the ROM interface to itself and the
// socket sees CE#, OE# and WE# inactive. Reading the register gives the last
// word's bits 0-23 and, in bits 24-31, what is on the data lines: the chip's
// byte while it drives them, the floating bus (FFh) otherwise.
//
// A card may wire its socket short of all that (sim/machine_config.h,
// SocketWiring): the lines it leaves out never reach the chip.
//
// Only the flash access register is modelled; every other port of the window
// reads all ones and ignores writes. The PCI configuration space is the
// BIOS's business (sim/bios.h).
#pragma once

#include <stdint.h>

#include "sim/machine_config.h"
#include "sim/socket.h"

namespace sim {

class Rtl8139Card {
public:
    static constexpr uint16_t io_window_ports = 0x100;
    static constexpr uint16_t flash_register_offset = 0xD4;  // 32-bit write and read
    static constexpr uint16_t flash_data_offset = 0xD7;      // 8-bit read of D0-D7

    static constexpr uint32_t address_bits = 0x1FFFF;  // A0-A16
    static constexpr uint32_t software_enable_bit = 1u << 17;
    static constexpr uint32_t we_n_bit = 1u << 18;
    static constexpr uint32_t oe_n_bit = 1u << 19;
    static constexpr uint32_t ce_n_bit = 1u << 20;
    static constexpr int data_shift = 24;
    static constexpr uint32_t register_low_bits = 0x00FFFFFF;  // what a read gives back of the word
    static constexpr uint8_t floating_bus = 0xFF;

    // Whether a PCI function is a card of this family.
    static bool is_family_member(const PciFunction& function);

    explicit Rtl8139Card(const PciFunction& function);

    // The window exists only for an I/O BAR (bit 0 set) inside the 16-bit
    // port space; a memory BAR leaves the card without I/O ports.
    bool decodes(uint16_t port) const { return has_window_ && (port & ~(io_window_ports - 1)) == io_base_; }
    uint16_t io_base() const { return io_base_; }
    const PciFunction& pci_function() const { return function_; }

    // The socket's lines for one register word, on a fully wired socket.
    static SocketLines lines_for(uint32_t word) {
        // Software access off: the controller holds every control line inactive.
        const uint32_t controls = (word & software_enable_bit) ? word : we_n_bit | oe_n_bit | ce_n_bit;
        SocketLines lines;
        lines.address = word & address_bits;
        lines.data = static_cast<uint8_t>(word >> data_shift);
        lines.ce_n = (controls & ce_n_bit) != 0;
        lines.oe_n = (controls & oe_n_bit) != 0;
        lines.we_n = (controls & we_n_bit) != 0;
        return lines;
    }
    // The same on this card's socket: a line it does not wire stays inactive
    // (WE#) or low (A16), as if the word said so.
    SocketLines socket_lines_for(uint32_t word) const { return lines_for((word & wired_bits_) | unwired_high_bits_); }

    // Every card write of a run comes here: no more than the socket's lines
    // and the chip's answer to them.
    void write_flash_register(uint32_t word, TimeNs now) {
        word_ = word;
        socket_.drive(socket_lines_for(word), now);
    }
    uint32_t read_flash_register(TimeNs now);
    uint8_t read_data_lines(TimeNs now);
    uint32_t flash_register() const { return word_; }

    Socket& socket() { return socket_; }

private:
    PciFunction function_;
    bool has_window_ = false;
    uint16_t io_base_ = 0;
    uint32_t word_ = 0;  // after reset: software access off, every line inactive
    // The socket's wiring as bits of the word: those of lines it wires, and
    // those of the lines it holds inactive.
    uint32_t wired_bits_ = ~uint32_t{0};
    uint32_t unwired_high_bits_ = 0;
    Socket socket_;
};

}  // namespace sim
