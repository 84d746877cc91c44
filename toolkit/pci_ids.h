// The two RTL8139C cards whose boot-ROM socket the programs use.
#pragma once

#include <stdint.h>

constexpr uint16_t realtek_vendor_id = 0x10EC;
constexpr uint16_t realtek_device_id = 0x8139;
constexpr uint16_t accton_vendor_id = 0x1113;
constexpr uint16_t accton_device_id = 0x1211;
