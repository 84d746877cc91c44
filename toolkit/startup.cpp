#include "toolkit/startup.h"

#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/files.h"
#include "toolkit/messages.h"
#include "toolkit/card_search.h"
#include "toolkit/program_state.h"

constexpr uint16_t pc98_probe_answer = 0xFFFF;
constexpr uint32_t pci_signature = 0x20494350;  // "PCI "

void program_begin(const VariantConfig& config) {
    running_config = &config;
    program_state.io_base = 0;
    program_state.pci_vendor_id = realtek_vendor_id;
    program_state.pci_device_id = realtek_device_id;
    program_state.rom_start = config.rom_start;
    program_state.rom_size = 0;
    program_state.file_size = 0;
    program_state.image = far_null();
    program_state.file_name[0] = '\0';
    file_names_reset();
}

static void write_banner() {
    // Banner and line end in one DOS write.
    char line[96];
    const char* banner = variant_config().banner;
    uint16_t length = 0;
    while (banner[length] != '\0' && length < sizeof line - 2) {
        line[length] = banner[length];
        ++length;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    dos_write_near(dos_standard_error, line, length);
}

int16_t check_machine() {
    write_banner();
    if (variant_config().machine_check == MachineCheck::banner_only) return 0;
    if (bios_machine_probe() == pc98_probe_answer) return 0;
    dos_write_near(dos_standard_error, text_not_pc98, text_length(text_not_pc98));
    return -1;
}

int16_t pci_bios_present() {
    uint32_t edx = 0;
    PciStatus status = pci_installation_check(&edx);
    return (!status.carry && edx == pci_signature) ? 0 : -1;
}

uint32_t find_card(uint16_t vendor_id, uint16_t device_id, uint16_t index) {
    uint16_t bus_device_function = 0;
    if (pci_find_device(device_id, vendor_id, index, &bus_device_function).ah != 0) return 0;
    uint32_t bar0 = 0;
    PciStatus status = pci_read_config_dword(bus_device_function, pci_bar0_register, &bar0);
    if (status.carry || status.ah != 0) return 0;
    return bar0_io_base(bar0);
}

void locate_card() {
    const CardIds* order = card_search(variant_config().search_order);
    for (int i = 0; i < cards_searched; ++i) {
        program_state.pci_vendor_id = order[i].vendor_id;
        program_state.pci_device_id = order[i].device_id;
        program_state.io_base =
            static_cast<uint16_t>(find_card(program_state.pci_vendor_id, program_state.pci_device_id, 0));
        if (program_state.io_base != 0) break;
    }
    print_text(text_card_search);
    if (program_state.io_base == 0) abort_with_message(variant_config().not_found_text);
    print_text(text_card_found);
    eprintf(text_io_base, program_state.io_base);
}

void startup_checks() {
    if (check_machine() != 0) {
        print_text(text_machine_incorrect);
        dos_exit(exit_stopped);
    }
    if (pci_bios_present() != 0) abort_with_message(text_no_pci_bios);
    print_text(variant_config().purpose_line);
}

void startup_card() {
    if (program_state.rom_start != 0) eprintf(text_absolute_start, program_state.rom_start);
    locate_card();
}

void run_startup() {
    startup_checks();
    startup_card();
}
