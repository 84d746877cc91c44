#include "sim/bios.h"

#include <stdio.h>

namespace sim {

namespace {

// PCI BIOS facts.
constexpr uint32_t pci_signature = 0x20494350;  // "PCI " in EDX
constexpr uint8_t pci_hardware_mechanism_1 = 0x01;
constexpr uint16_t pci_interface_version_2_10 = 0x0210;
constexpr uint8_t pci_last_bus = 0x00;
constexpr uint16_t vendor_none = 0xFFFF;
constexpr uint16_t config_ids_register = 0x00;
constexpr uint16_t config_class_register = 0x08;  // class code in bits 8-31, revision in 0-7
constexpr uint32_t class_ethernet = 0x020000;
constexpr uint16_t config_bar0_register = 0x10;
constexpr uint16_t config_space_top = 0xFF;

// The IBM PC timer: 1,193,182 Hz / 65,536, 1800B0h ticks a day. The
// virtual machine is switched on at noon, so that CX is plainly not FFFFh.
constexpr uint64_t timer_input_hz = 1193182;
constexpr uint64_t timer_divisor = 65536;
constexpr uint32_t ticks_per_day = 0x1800B0;
constexpr uint64_t power_on_us_after_midnight = 12ull * 3600 * 1000000;

void pci_fail(Registers& r, uint8_t code) {
    r.set_ah(code);
    r.carry = true;
}

void pci_succeed(Registers& r) {
    r.set_ah(Bios::pci_successful);
    r.carry = false;
}

ServiceOutcome unserved(const char* text) {
    ServiceOutcome outcome;
    outcome.kind = ServiceOutcome::Kind::unserved;
    outcome.message = text;
    return outcome;
}

}  // namespace

Bios::Bios(const MachineConfig& config) : config_(config) {}

uint16_t Bios::bus_device_function(size_t index) {
    const size_t slot = index + 1;  // device 0 is the host bridge
    return static_cast<uint16_t>((slot >> 5) << 8 | (slot & 31) << 3);
}

std::optional<size_t> Bios::function_at(uint16_t bdf) const {
    for (size_t i = 0; i < config_.pci_functions.size(); ++i) {
        if (bus_device_function(i) == bdf) return i;
    }
    return std::nullopt;
}

uint32_t Bios::ticks_since_midnight(TimeNs now) {
    const uint64_t us = power_on_us_after_midnight + now / 1000;
    return static_cast<uint32_t>(us * timer_input_hz / timer_divisor / 1000000 % ticks_per_day);
}

ServiceOutcome Bios::int1a(Registers& regs, TimeNs now) {
    const uint8_t ah = regs.ah();
    if (ah == function_ah_probe) {
        if (config_.kind == MachineKind::ibm_pc) {
            const uint32_t ticks = ticks_since_midnight(now);
            regs.set_cx(static_cast<uint16_t>(ticks >> 16));
            regs.set_dx(static_cast<uint16_t>(ticks));
            regs.set_al(0);  // midnight not passed
        }
        return ServiceOutcome{};
    }
    if (ah != function_ah_pci) {
        char text[40];
        snprintf(text, sizeof text, "INT 1Ah AH=%02Xh not served", ah);
        return unserved(text);
    }
    if (!config_.pci_bios) {
        if (config_.no_pci_bios == NoPciBios::function_not_supported) pci_fail(regs, pci_function_not_supported);
        return ServiceOutcome{};
    }
    switch (regs.al()) {
    case pci_al_installation_check: pci_installation_check(regs); break;
    case pci_al_find_device: pci_find_device(regs); break;
    case pci_al_read_config_dword: pci_read_config_dword(regs); break;
    default: {
        char text[40];
        snprintf(text, sizeof text, "INT 1Ah AX=%04Xh not served", regs.ax());
        return unserved(text);
    }
    }
    return ServiceOutcome{};
}

void Bios::pci_installation_check(Registers& regs) {
    pci_succeed(regs);
    regs.set_al(pci_hardware_mechanism_1);
    regs.set_bx(pci_interface_version_2_10);
    regs.set_cl(pci_last_bus);
    regs.edx = pci_signature;
}

void Bios::pci_find_device(Registers& regs) {
    const uint16_t device_id = regs.cx();
    const uint16_t vendor_id = regs.dx();
    uint16_t wanted = regs.si();
    if (vendor_id == vendor_none) return pci_fail(regs, pci_bad_vendor_id);
    for (size_t i = 0; i < config_.pci_functions.size(); ++i) {
        const PciFunction& f = config_.pci_functions[i];
        if (f.vendor_id != vendor_id || f.device_id != device_id) continue;
        if (wanted-- == 0) {
            regs.set_bx(bus_device_function(i));
            return pci_succeed(regs);
        }
    }
    pci_fail(regs, pci_device_not_found);
}

void Bios::pci_read_config_dword(Registers& regs) {
    const uint16_t reg = regs.di();
    if (reg > config_space_top || (reg & 3) != 0) return pci_fail(regs, pci_bad_register_number);
    const std::optional<size_t> index = function_at(regs.bx());
    if (!index) return pci_fail(regs, pci_device_not_found);
    const PciFunction& f = config_.pci_functions[*index];
    uint32_t value = 0;
    if (reg == config_ids_register) value = f.vendor_id | static_cast<uint32_t>(f.device_id) << 16;
    if (reg == config_bar0_register) value = f.bar0;
    if (reg == config_class_register) value = class_ethernet << 8 | f.revision_id;
    regs.ecx = value;
    pci_succeed(regs);
}

}  // namespace sim
