// INT 1Ah as the programs meet it: the machine probe of AH=00h and the PCI
// BIOS (AH=B1h).
//
// AH=00h is the printer BIOS's "initialise" on a PC-98, which returns with
// every register as it was (so CX=FFFFh stays FFFFh); an IBM PC's timer BIOS
// returns the ticks since midnight in CX:DX (CX 0..18h) and AL=0.
//
// The PCI BIOS (version 2.10, configuration mechanism 1, one bus) serves
// B101h (installation check), B102h (find device) and B10Ah (read a
// configuration dword) over MachineConfig::pci_functions. Function i of that
// list sits at bus 0, device i+1, function 0 (device numbers above 31 carry
// into the bus number). Its configuration space holds the IDs at 00h and BAR0
// at 10h, as given; every other dword reads 0. Without a PCI BIOS, AH=B1h
// answers "function not supported", or nothing at all (MachineConfig's
// no_pci_bios).
#pragma once

#include <stdint.h>

#include <optional>

#include "sim/machine_config.h"
#include "sim/registers.h"

namespace sim {

class Bios {
public:
    // INT 1Ah and the functions it serves: AH, and for the PCI BIOS also AL.
    static constexpr uint8_t vector = 0x1A;
    static constexpr uint8_t function_ah_probe = 0x00;
    static constexpr uint8_t function_ah_pci = 0xB1;
    static constexpr uint8_t pci_al_installation_check = 0x01;
    static constexpr uint8_t pci_al_find_device = 0x02;
    static constexpr uint8_t pci_al_read_config_dword = 0x0A;

    // PCI BIOS return codes in AH.
    static constexpr uint8_t pci_successful = 0x00;
    static constexpr uint8_t pci_function_not_supported = 0x81;
    static constexpr uint8_t pci_bad_vendor_id = 0x83;
    static constexpr uint8_t pci_device_not_found = 0x86;
    static constexpr uint8_t pci_bad_register_number = 0x87;

    explicit Bios(const MachineConfig& config);

    // INT 1Ah with the guest's registers at virtual time `now`.
    ServiceOutcome int1a(Registers& regs, TimeNs now);

    // BX of the index-th PCI function, and back.
    static uint16_t bus_device_function(size_t index);
    std::optional<size_t> function_at(uint16_t bus_device_function) const;

    // The IBM PC's tick count at `now` (the machine starts at a fixed time of day).
    static uint32_t ticks_since_midnight(TimeNs now);

private:
    void pci_installation_check(Registers& regs);
    void pci_find_device(Registers& regs);
    void pci_read_config_dword(Registers& regs);

    const MachineConfig& config_;
};

}  // namespace sim
