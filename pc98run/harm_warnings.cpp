#include "pc98run/harm_warnings.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "pc98run/chip_placement.h"
#include "pc98run/expansion_rom.h"
#include "sim/drive_folder.h"

namespace pc98run {

namespace {

std::string made_for_text(const variants::ProgramInfo& program) {
    std::string text;
    for (const char* chip : program.made_for) {
        if (!chip) continue;
        text += text.empty() ? "" : " or ";
        text += chip;
    }
    return text;
}

// The data file against what the program takes and what the chip holds.
void judge_image(const RunSetting& setting, const variants::ProgramInfo* program, const GuestFile& image,
                 std::vector<Said>& said) {
    const std::string chip = choose_chip(setting.options).name;
    const uint64_t size = image.size_when_opened;
    if (program && program->largest_file_bytes > 0 && size == 0) {
        said.push_back({true, image.name + " is empty: " + program->name +
                                  " refuses an empty file (exit 255), and there is nothing to program from it"});
        return;
    }
    if (program && program->largest_file_bytes > 0 && size > program->largest_file_bytes) {
        said.push_back({true, image.name + " holds " + std::to_string(size) + " bytes, more than the " +
                                  std::to_string(program->largest_file_bytes) + " " + program->name +
                                  " takes: it refuses the file (exit 255) and programs nothing"});
        return;
    }
    const size_t chip_bytes = setting.chip_bytes;
    if (chip_bytes > 0 && size > chip_bytes)
        said.push_back({true, image.name + " holds " + std::to_string(size) + " bytes, more than the " + chip + "'s " +
                                  std::to_string(chip_bytes) + ": the chip's addresses end at " +
                                  hex_address(chip_bytes - 1) + ", so the file's bytes from " +
                                  hex_address(chip_bytes) + " on wrap onto " + range(0, chip_bytes - 1) + " again"});
}

// Host files of the drive folder that DOS takes for one name: which one a
// name the guest gave opens, as the drive folder picks it.
std::optional<std::string> case_twins(const std::filesystem::path& drive, const std::string& dos_name) {
    if (dos_name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
    const std::string packed = sim::DriveFolder::to_8_3(dos_name);
    std::vector<std::string> twins;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(drive, ec)) {
        const std::string name = entry.path().filename().string();
        if (sim::DriveFolder::same_name(name, packed)) twins.push_back(name);
    }
    if (twins.size() < 2) return std::nullopt;
    std::sort(twins.begin(), twins.end());
    const bool exact = std::find(twins.begin(), twins.end(), packed) != twins.end();
    const std::string used = exact ? packed : twins.front();
    std::string all;
    for (size_t i = 0; i < twins.size(); ++i) all += (i == 0 ? "" : i + 1 == twins.size() ? " and " : ", ") + twins[i];
    return "the drive folder holds " + all + ", one name on DOS: the program's " + dos_name + " is the host file " +
           used;
}

}  // namespace

bool made_for(const variants::ProgramInfo& program, const std::string& chip) {
    for (const char* kind : program.made_for) {
        if (kind && chip == kind) return true;
    }
    return false;
}

std::string hex_address(uint64_t address) {
    char text[24];
    snprintf(text, sizeof text, "%04llXh", static_cast<unsigned long long>(address));
    return text;
}

std::string unknown_program_warning(const RunOptions& options) {
    return "pc98run does not know " + options.program.filename().string() +
           " (it is none of the nine programs by its name), and it writes to the chip in the socket: pc98run's "
           "fallback chip, " +
           choose_chip(options).name + "; give --chip for the chip you mean";
}

std::optional<uint32_t> socket_card_ids(const RunOptions& options) {
    const ChipPlacement placement = place_chip(options);
    if (!placement.card) return std::nullopt;
    const sim::PciFunction& card = options.cards[*placement.card];
    return static_cast<uint32_t>(card.vendor_id) << 16 | card.device_id;
}

std::vector<uint8_t> host_file_head(const std::filesystem::path& drive, const std::string& dos_name) {
    std::vector<uint8_t> head;
    try {
        const sim::DriveFolder folder(drive);
        const sim::DriveFolder::Opened opened = folder.open_existing(dos_name, sim::DriveFolder::Access::read);
        if (opened.error != 0 || opened.fd < 0) return head;
        head.resize(expansion_rom_max_bytes);
        size_t got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(opened.fd, head.data() + got, head.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ::close(opened.fd);
        head.resize(got);
    } catch (const std::exception&) {
        head.clear();
    }
    return head;
}

std::vector<Said> before_first_key(const RunSetting& setting, const GuestFiles& files) {
    std::vector<Said> said;
    const RunOptions& options = setting.options;
    const ChipChoice chip = choose_chip(options);
    const variants::ProgramInfo* program = known_program(options.program);
    const size_t chip_bytes = setting.chip_bytes;

    if (program && !made_for(*program, chip.name)) {
        const std::string held = chip_bytes == 0 ? "the socket is empty" : "the socket holds a " + chip.name;
        said.push_back({true, held + ", which " + program->name + " is not made for (it is made for the " +
                                  made_for_text(*program) + ")"});
    }

    const std::optional<GuestFile>& image = files.opened();
    if (image && !files.created()) {
        judge_image(setting, program, *image, said);
        const RomSetting rom{chip.name, chip_bytes, setting.card_ids};
        for (const RomFinding& f :
             check_expansion_rom(image->name, host_file_head(setting.drive, image->name), image->size_when_opened, rom))
            said.push_back({f.warning, f.text});
        if (std::optional<std::string> twins = case_twins(setting.drive, image->name)) said.push_back({false, *twins});
    }

    if (program && chip_bytes > program->reach_bytes) {
        said.push_back({false, std::string(program->name) + (program->reads_chip ? " reads " : " programs ") +
                                   range(0, program->reach_bytes - 1) + " of the " + chip.name + "'s " +
                                   std::to_string(chip_bytes) + " bytes" +
                                   (made_for(*program, chip.name) ? ", as it is made to: " : ": ") +
                                   range(program->reach_bytes, chip_bytes - 1) +
                                   (program->reads_chip                             ? " is not copied"
                                    : program->kind == variants::ProgramKind::flash ? " is erased with the rest (FFh)"
                                                                                    : " is left as it is")});
    }
    return said;
}

std::string range(uint64_t first, uint64_t last) { return hex_address(first) + "-" + hex_address(last); }

}  // namespace pc98run
