// The start-up every program runs first: banner, machine and PCI BIOS
// checks, and the search for the card.
#pragma once

#include <stdint.h>

int16_t check_machine();
int16_t pci_bios_present();
uint32_t find_card(uint16_t vendor_id, uint16_t device_id, uint16_t index);
void locate_card();

// Banner and machine check, PCI BIOS check, purpose line.
void startup_checks();
// The Absolute line (when rom_start is not 0) and the card search.
void startup_card();
// Both, for the programs that do nothing in between.
void run_startup();
