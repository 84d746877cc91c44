#include "pc98run/machine_setup.h"

#include <stdio.h>
#include <strings.h>

#include <fstream>
#include <iterator>

#include "sim/chips/registry.h"
#include "sim/keyboard.h"
#include "sim/socket.h"
#include "variants/catalog.h"

namespace pc98run {

namespace {

const variants::ProgramInfo* known_program(const std::filesystem::path& program) {
    const std::string file_name = program.filename().string();
    for (const variants::ProgramInfo& info : variants::program_catalog) {
        if (strcasecmp(file_name.c_str(), info.com_name) == 0) return &info;
    }
    return nullptr;
}

}  // namespace

std::string default_chip_for(const std::filesystem::path& program) {
    const variants::ProgramInfo* info = known_program(program);
    return info ? info->default_chip : fallback_chip;
}

bool program_reads_chip(const std::filesystem::path& program) {
    const variants::ProgramInfo* info = known_program(program);
    return info && variants::program_reads_chip(*info);
}

sim::MachineConfig machine_config(const RunOptions& options) {
    sim::MachineConfig config;
    config.kind = options.machine;
    config.pci_bios = options.pci_bios;
    config.pci_functions = options.cards;
    config.drive = options.drive.empty() ? std::filesystem::current_path() : options.drive;
    config.memory_kib = options.memory_kib;
    config.disk_free_bytes = options.disk_free_bytes;
    config.wait_write_ns = options.wait_ns;
    return config;
}

std::unique_ptr<sim::Machine> build_machine(const RunOptions& options) {
    const sim::MachineConfig config = machine_config(options);
    std::error_code ec;
    if (!std::filesystem::is_directory(config.drive, ec))
        throw SetupError("the drive folder " + config.drive.string() + " is not a directory");

    const std::string chip_name = options.chip.empty() ? default_chip_for(options.program) : options.chip;
    std::unique_ptr<sim::ChipModel> chip = sim::make_chip(chip_name, options.faults);
    if (!chip) throw SetupError("no chip model named " + chip_name + " (see --list-chips)");

    std::vector<uint8_t>& contents = chip->contents();
    if (!options.rom_file.empty()) {
        const std::vector<uint8_t> rom = read_file_bytes(options.rom_file);
        if (rom.size() > contents.size())
            throw SetupError(options.rom_file.string() + " holds " + std::to_string(rom.size()) + " bytes, more than the " +
                             chip_name + "'s " + std::to_string(contents.size()));
        std::copy(rom.begin(), rom.end(), contents.begin());
    } else if (program_reads_chip(options.program)) {
        for (size_t n = 0; n < contents.size(); ++n) contents[n] = reader_pattern_byte(static_cast<uint32_t>(n));
    }

    auto machine = std::make_unique<sim::Machine>(config);
    machine->socket().set_chip(std::move(chip));
    machine->keyboard().press_later(options.keys);
    machine->keyboard().type_ahead(options.type_ahead);
    return machine;
}

std::string machine_description(const RunOptions& options) {
    std::string text = options.machine == sim::MachineKind::pc98 ? "machine pc98" : "machine ibm";
    text += options.pci_bios ? ", PCI BIOS" : ", no PCI BIOS";
    text += ", cards";
    if (options.cards.empty()) text += " none";
    for (const sim::PciFunction& card : options.cards) {
        char id[32];
        snprintf(id, sizeof id, " %04X:%04X@%08X", card.vendor_id, card.device_id, card.bar0);
        text += id;
    }
    text += ", chip " + (options.chip.empty() ? default_chip_for(options.program) : options.chip);
    text += ", wait port " + std::to_string(options.wait_ns) + " ns";
    return text;
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file) {
    std::error_code ec;
    std::ifstream in(file, std::ios::binary);
    if (!std::filesystem::is_regular_file(file, ec) || !in) throw SetupError("cannot read " + file.string());
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw SetupError("cannot read " + file.string());
    return bytes;
}

void write_file_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw SetupError("cannot write " + file.string());
}

}  // namespace pc98run
