// The two RTL8139C cards whose boot-ROM socket the programs use, and what
// the start-up takes of their configuration space.
#pragma once

#include <stdint.h>

constexpr uint16_t realtek_vendor_id = 0x10EC;
constexpr uint16_t realtek_device_id = 0x8139;
constexpr uint16_t accton_vendor_id = 0x1113;
constexpr uint16_t accton_device_id = 0x1211;

// BAR0, the I/O BAR of the card's registers: the start-up takes it only as
// I/O space with bits 4-7 clear.
constexpr uint16_t pci_bar0_register = 0x10;
constexpr uint16_t pci_class_revision_register = 0x08;
constexpr uint32_t bar_io_space = 0x01;
constexpr uint32_t bar_must_be_clear = 0xF0;
