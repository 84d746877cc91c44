// The virtual PC-98: one Machine owns the parts.
//
// Two adapters drive it: platform/host (the programs' host build, calling the
// DOS, BIOS and port services directly) and pc98run (a CPU emulator running a
// .COM, calling the register-level services at the bottom of this class).
#pragma once

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chip_model.h"
#include "sim/clock.h"
#include "sim/machine_config.h"
#include "sim/ports.h"
#include "sim/registers.h"

namespace sim {

class Memory;
class Arena;
class Dos;
class Console;
class Keyboard;
class Bios;
class Socket;
class Trace;

class Machine {
public:
    // A .COM, its PSP and a stack word fit in one 64 KiB segment.
    static constexpr size_t com_image_max_bytes = 0xFF00;

    explicit Machine(MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const;
    Memory& memory();
    Arena& arena();
    Dos& dos();
    Console& console();
    Keyboard& keyboard();
    Bios& bios();
    Ports& ports();
    // The socket of the first RTL8139-family card (a spare one when there
    // is no card, so that a chip always has somewhere to sit).
    Socket& socket();
    // Each RTL8139-family card of pci_functions has its own socket, in PCI order.
    size_t card_count() const;
    Socket& card_socket(size_t card_index);
    Trace& trace();

    // Virtual time so far, and the clock that keeps it.
    TimeNs now() const;
    Clock& clock();
    const RunStats& stats() const;
    // Card and chip driving the data lines at once, on every card.

    // Set up a program: the memory arena, a PSP whose command tail is built
    // from `args` as COMMAND.COM builds it, and `com_image` loaded at PSP:100h.
    // The program's block owns all free memory, as DOS gives it to a .COM.
    // Returns the PSP segment.
    uint16_t load_program(const std::vector<uint8_t>& com_image, const std::vector<std::string>& args);
    uint16_t psp_segment() const;

    // Register-level services for a CPU emulator.
    ServiceOutcome interrupt(uint8_t vector, Registers& regs);
    uint32_t port_in(uint16_t port, int size_bytes);
    void port_out(uint16_t port, int size_bytes, uint32_t value);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace sim
