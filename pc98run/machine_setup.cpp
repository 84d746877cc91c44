#include "pc98run/machine_setup.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "sim/chips/registry.h"
#include "sim/keyboard.h"
#include "sim/socket.h"

namespace pc98run {

namespace {

std::string cannot_read(const std::filesystem::path& file, const std::string& why) {
    return "cannot read " + file.string() + ": " + why;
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
    config.no_pci_bios = options.no_pci_bios;
    config.pci_functions = options.cards;
    config.drive = options.drive.empty() ? std::filesystem::current_path() : options.drive;
    config.memory_kib = options.memory_kib;
    config.disk_free_bytes = options.disk_free_bytes;
    config.wait_write_ns = options.wait_ns;
    apply_timing_options(options.timing,
                         options.wait_ns_given ? std::optional<uint32_t>(options.wait_ns) : std::nullopt, config);
    return config;
}

std::unique_ptr<sim::Machine> build_machine(const RunOptions& options) {
    const sim::MachineConfig config = machine_config(options);
    std::error_code ec;
    if (!std::filesystem::is_directory(config.drive, ec))
        throw SetupError(unreadable_input_exit_code,
                         "the drive folder " + config.drive.string() + " is not a directory");

    const ChipChoice choice = choose_chip(options);
    std::unique_ptr<sim::ChipModel> chip = sim::make_chip(choice.name, options.faults);
    if (!chip) throw SetupError(usage_exit_code, "no chip model named " + choice.name + " (see --list-chips)");
    if (chip_in_28_pin_socket(options)) {
        chip = sim::make_chip_in_28_pin_socket(choice.name, options.faults);
        if (!chip)
            throw SetupError(usage_exit_code,
                             "the " + choice.name + " does not fit a 28-pin socket (it takes a 27c256 or a 27c512)");
    }

    sim::ChipArray& contents = chip->contents();
    if (!options.rom_file.empty()) {
        contents.load(read_file_bytes(options.rom_file, contents.size(), "the " + choice.name + "'s"));
    } else if (program_reads_chip(options.program)) {
        for (uint32_t n = 0; n < contents.size(); ++n) contents[n] = reader_pattern_byte(n);
    }

    auto machine = std::make_unique<sim::Machine>(config);
    chip_socket(*machine, options).set_chip(std::move(chip));
    machine->keyboard().press_later(options.keys);
    machine->keyboard().type_ahead(options.type_ahead);
    return machine;
}

std::string machine_description(const RunOptions& options) {
    std::string text = options.machine == sim::MachineKind::pc98 ? "machine pc98" : "machine ibm";
    if (options.pci_bios)
        text += ", PCI BIOS";
    else
        text += options.no_pci_bios == sim::NoPciBios::no_handler ? ", no PCI BIOS (no handler)" : ", no PCI BIOS";
    text += ", cards";
    if (options.cards.empty()) text += " none";
    for (const sim::PciFunction& card : options.cards) {
        char id[32];
        snprintf(id, sizeof id, " %04X:%04X@%08X", card.vendor_id, card.device_id, card.bar0);
        text += id;
        if (card.socket_wiring == sim::SocketWiring::pins_28) text += ",28-pin";
        if (card.socket_wiring == sim::SocketWiring::we_inactive) text += ",no-we";
    }
    text += ", chip " + choose_chip(options).name;
    if (!options.timing.ideal()) text += ", " + describe_timing(options.timing);
    text += ", wait port " + std::to_string(machine_config(options).wait_write_ns) + " ns\n";
    return text + placement_text(options);
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file, uint64_t max_bytes, const std::string& holder) {
    // O_NONBLOCK: opening a FIFO returns at once, and fstat then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SetupError(unreadable_input_exit_code, cannot_read(file, strerror(errno)));
    struct stat st {};
    std::string wrong;
    if (::fstat(fd, &st) != 0) {
        wrong = strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        wrong = S_ISDIR(st.st_mode) ? "it is a directory" : "it is no regular file";
    } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        wrong =
            "it holds " + std::to_string(st.st_size) + " bytes, more than " + holder + " " + std::to_string(max_bytes);
    }
    std::vector<uint8_t> bytes(wrong.empty() ? static_cast<size_t>(st.st_size) : 0);
    size_t done = 0;
    while (wrong.empty() && done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) wrong = strerror(errno);
        if (got == 0) wrong = "it became shorter while being read";
        if (got > 0) done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (!wrong.empty()) throw SetupError(unreadable_input_exit_code, cannot_read(file, wrong));
    return bytes;
}

void write_file_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw SetupError(unwritable_output_exit_code, "cannot write " + file.string());
}

void write_file_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    write_file_bytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pc98run
