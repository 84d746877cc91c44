#include "toolkit/program_state.h"

#include "toolkit/files.h"
#include "toolkit/pci_ids.h"

ProgramState state;

static const VariantConfig* current_variant;

const VariantConfig& variant() { return *current_variant; }

void program_begin(const VariantConfig& config) {
    current_variant = &config;
    state.io_base = 0;
    state.pci_vendor_id = realtek_vendor_id;
    state.pci_device_id = realtek_device_id;
    state.rom_start = config.rom_start;
    state.rom_size = 0;
    state.file_size = 0;
    state.image = far_null();
    state.file_name[0] = '\0';
    file_names_reset();
}
