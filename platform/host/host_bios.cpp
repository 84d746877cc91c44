// The BIOS services of the seam: the same INT 1Ah code the CPU emulator
// calls, with the registers filled in as the DOS backend fills them.
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sim/bios.h"

using host::detail::call_interrupt;
using sim::Bios;

namespace {

constexpr uint16_t probe_cx = 0xFFFF;

// The registers of a call to function AH (AL), every other one 0.
sim::Registers bios_call(uint8_t ah, uint8_t al) {
    sim::Registers regs;
    regs.set_ah(ah);
    regs.set_al(al);
    return regs;
}

sim::Registers pci_call(uint8_t al) { return bios_call(Bios::function_ah_pci, al); }

PciStatus pci_status(const sim::Registers& regs) { return PciStatus{regs.carry, regs.ah()}; }

}  // namespace

uint16_t bios_machine_probe() {
    sim::Registers regs = bios_call(Bios::function_ah_probe, 0);
    regs.ecx = probe_cx;
    call_interrupt(Bios::vector, regs);
    return regs.cx();
}

PciStatus pci_installation_check(uint32_t* edx) {
    sim::Registers regs = pci_call(Bios::pci_al_installation_check);
    call_interrupt(Bios::vector, regs);
    *edx = regs.edx;
    return pci_status(regs);
}

PciStatus pci_find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index, uint16_t* bus_device_function) {
    sim::Registers regs = pci_call(Bios::pci_al_find_device);
    regs.ecx = device_id;
    regs.edx = vendor_id;
    regs.esi = index;
    call_interrupt(Bios::vector, regs);
    *bus_device_function = regs.bx();
    return pci_status(regs);
}

PciStatus pci_read_config_dword(uint16_t bus_device_function, uint16_t reg, uint32_t* value) {
    sim::Registers regs = pci_call(Bios::pci_al_read_config_dword);
    regs.ebx = bus_device_function;
    regs.edi = reg;
    call_interrupt(Bios::vector, regs);
    *value = regs.ecx;
    return pci_status(regs);
}
