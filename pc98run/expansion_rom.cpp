#include "pc98run/expansion_rom.h"

#include <stdio.h>

namespace pc98run {

namespace {

constexpr uint8_t signature_first = 0x55;
constexpr uint8_t signature_second = 0xAA;
constexpr size_t size_field_offset = 0x02;
constexpr size_t pcir_pointer_offset = 0x18;
constexpr size_t header_bytes = 0x1A;  // through the PCIR pointer
constexpr size_t block_bytes = 512;

// The PCI data structure, from its start.
constexpr char pcir_signature[] = "PCIR";
constexpr size_t pcir_vendor_offset = 0x04;
constexpr size_t pcir_device_offset = 0x06;
constexpr size_t pcir_length_offset = 0x0A;
constexpr size_t pcir_class_offset = 0x0D;  // programming interface, subclass, base class
constexpr size_t pcir_code_type_offset = 0x14;
constexpr size_t pcir_min_bytes = 0x18;

constexpr uint8_t network_controller_class = 0x02;

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::string hex(uint64_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "%0*llXh", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string ids_text(uint32_t ids) {
    char text[16];
    snprintf(text, sizeof text, "%04X:%04X", ids >> 16, ids & 0xFFFF);
    return text;
}

const char* class_name(uint8_t base_class) {
    static const char* const names[] = {"unclassified device",
                                        "mass storage controller",
                                        "network controller",
                                        "display controller",
                                        "multimedia device",
                                        "memory controller",
                                        "bridge",
                                        "communication controller",
                                        "system peripheral",
                                        "input device",
                                        "docking station",
                                        "processor",
                                        "serial bus controller"};
    return base_class < sizeof names / sizeof names[0] ? names[base_class] : "device of another class";
}

const char* code_type_name(uint8_t code_type) {
    switch (code_type) {
    case 0x00: return "x86 BIOS code";
    case 0x01: return "Open Firmware code";
    case 0x02: return "PA-RISC code";
    case 0x03: return "EFI code";
    default: return "code of an unknown type";
    }
}

std::string blocks_text(uint64_t blocks) {
    return std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") + " (" + std::to_string(blocks * block_bytes) +
           " bytes)";
}

// The size field and the checksum over that size.
RomFinding size_and_checksum(std::string_view name, const std::vector<uint8_t>& head, uint64_t file_bytes) {
    const std::string rom = std::string(name) + " is a PC expansion ROM";
    const uint64_t blocks = head[size_field_offset];
    const uint64_t image_bytes = blocks * block_bytes;
    if (blocks == 0) return {true, rom + " (it starts 55h AAh) whose size field is 0: a BIOS takes no image from it"};
    if (image_bytes > file_bytes)
        return {true, rom + " whose size field says " + blocks_text(blocks) + ", more than the file's " +
                          std::to_string(file_bytes) + ": the image is cut short"};
    uint8_t sum = 0;
    // The head holds every byte a size field can cover; a shorter one is all the file has.
    for (size_t i = 0; i < image_bytes && i < head.size(); ++i) sum = static_cast<uint8_t>(sum + head[i]);
    const std::string size =
        rom + " of " + blocks_text(blocks) +
        (image_bytes == file_bytes ? ", the file's length" : ", of the file's " + std::to_string(file_bytes));
    if (sum != 0)
        return {true, size + "; its bytes add up to " + hex(sum, 2) +
                          ", not 00h: a BIOS skips an image whose checksum is wrong"};
    return {false, size + "; its checksum is right (its bytes add up to 00h)"};
}

// The PCI data structure: what it says the ROM is for, against the card.
RomFinding pci_data(const std::vector<uint8_t>& head, const RomSetting& setting) {
    const size_t image_bytes = std::min<size_t>(head.size(), head[size_field_offset] * block_bytes);
    const size_t pointer = word_at(head, pcir_pointer_offset);
    const std::string where = "its PCI data structure (the pointer at 18h says " + hex(pointer, 4) + ")";
    if (pointer == 0) return {false, "it has no PCI data structure (the pointer at 18h is 0): an ISA-style ROM"};
    if (pointer + pcir_min_bytes > image_bytes) return {true, where + " lies past the image's end: it is malformed"};
    for (size_t i = 0; i < 4; ++i) {
        if (head[pointer + i] != static_cast<uint8_t>(pcir_signature[i]))
            return {true, where + " does not start with \"PCIR\": it is malformed"};
    }
    const uint16_t length = word_at(head, pointer + pcir_length_offset);
    if (length < pcir_min_bytes)
        return {true, where + " gives its length as " + std::to_string(length) + " bytes, less than the " +
                          std::to_string(pcir_min_bytes) + " it has: it is malformed"};
    const uint32_t ids = static_cast<uint32_t>(word_at(head, pointer + pcir_vendor_offset)) << 16 |
                         word_at(head, pointer + pcir_device_offset);
    const uint8_t base_class = head[pointer + pcir_class_offset + 2];
    const uint32_t class_code = static_cast<uint32_t>(base_class) << 16 | head[pointer + pcir_class_offset + 1] << 8 |
                                head[pointer + pcir_class_offset];
    const uint8_t code_type = head[pointer + pcir_code_type_offset];
    std::string text = "its PCI data: for " + ids_text(ids) + ", class " + hex(class_code, 6) + " (" +
                       class_name(base_class) + "), code type " + hex(code_type, 2) + " (" + code_type_name(code_type) +
                       ")";
    if (!setting.card_ids) return {false, text};
    const std::string card = ids_text(*setting.card_ids);
    if (ids == *setting.card_ids) return {false, text + ": a ROM for the card whose socket holds the chip"};
    if (base_class == network_controller_class)
        return {true, text + ": the network ROM of another card; a BIOS would not run it on the " + card +
                          " whose socket holds the chip"};
    return {false, text + ": the ROM of another device; the " + card + " is only its socket"};
}

}  // namespace

std::vector<RomFinding> check_expansion_rom(std::string_view name, const std::vector<uint8_t>& head,
                                            uint64_t file_bytes, const RomSetting& setting) {
    if (head.size() < 2 || head[0] != signature_first || head[1] != signature_second) return {};
    if (head.size() < header_bytes)
        return {{true, std::string(name) + " starts 55h AAh as a PC expansion ROM, but holds only " +
                           std::to_string(file_bytes) + " bytes, less than the header's " +
                           std::to_string(header_bytes)}};
    std::vector<RomFinding> findings{size_and_checksum(name, head, file_bytes)};
    const uint64_t image_bytes = static_cast<uint64_t>(head[size_field_offset]) * block_bytes;
    if (setting.chip_bytes > 0 && image_bytes > setting.chip_bytes)
        findings.push_back({true, "its " + blocks_text(head[size_field_offset]) + " are more than the " +
                                      setting.chip_name + "'s " + std::to_string(setting.chip_bytes) +
                                      " bytes: the chip cannot hold the image"});
    if (image_bytes > 0) findings.push_back(pci_data(head, setting));
    return findings;
}

}  // namespace pc98run
