#include "toolkit/image.h"

#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/files.h"
#include "toolkit/messages.h"
#include "toolkit/program_state.h"

static FarPtr image_at(uint16_t offset) { return far_make(program_state.image.segment, offset); }

void load_rom_file() {
    const MessageSet& messages = *variant_config().message_set;
    get_file_name(messages.file_prompt, messages.empty_name);
    uint16_t handle = open_named(program_state.file_name);
    uint32_t length = 0;
    if (!dos_file_length(handle, &length)) report_file_error(program_state.file_name, messages.read_short);
    program_state.file_size = length;
    if (program_state.file_size > max_rom_file_size) abort_with_message(text_file_too_large);
    eprintf(text_rom_file_name, program_state.file_name);
    eprintf(text_rom_file_size, static_cast<unsigned long>(program_state.file_size));
    // Refused before the chip is touched: a flash programmer would erase the
    // chip for nothing and report success.
    if (program_state.file_size == 0) abort_with_message(messages.empty_file);
    program_state.rom_size = program_state.file_size;
    program_state.image = dos_alloc(program_state.file_size, 1);
    if (far_is_null(program_state.image)) abort_with_message(text_no_memory);
    if (program_state.file_size > max_read_piece) {
        read_named(handle, image_at(0), max_read_piece);
        read_named(handle, image_at(max_read_piece), static_cast<uint16_t>(program_state.file_size - max_read_piece));
    } else {
        read_named(handle, image_at(0), static_cast<uint16_t>(program_state.file_size));
    }
    dos_close(handle);
}

void show_file_head() {
    print_text(text_file_head_caption);
    for (uint16_t i = 0; i < head_bytes; ++i) {
        if (i % bytes_per_line == 0) put_text("\r\n");
        // Nothing past the end of the image is read.
        if (i < program_state.file_size) {
            eprintf(" %2.2X", far_read8(program_state.image, i));
        } else {
            print_text(text_no_data);
        }
    }
}

// Each byte is read before the line break ahead of it is written.
static void show_rom_bytes(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t address = static_cast<uint16_t>(program_state.rom_start + i);
        uint8_t data = variant_config().programmer.read_cycle(card_page(program_state.io_base), address);
        if (address % bytes_per_line == 0) put_text("\r\n");
        eprintf(" %2.2X", data);
    }
    print_text("\r\n");
}

void show_rom_head() { show_rom_bytes(head_bytes); }

// Every byte of the image against the chip, the differences listed.
__attribute__((always_inline)) static inline uint32_t list_differences(ReadCycle read_cycle) {
    RegisterPort port = flash_register(program_state.io_base);
    uint32_t size = image_size();
    if (size == 0) return 0;
    uint16_t address = program_state.rom_start;
    uint16_t end = static_cast<uint16_t>(address + size);  // the start again after 64 KiB
    FarPtr image = chip_indexed(program_state.image, address);
    uint32_t differences = 0;
    do {
        uint8_t data = read_cycle(port, address);
        uint8_t expected = far_read8(image, address);
        if (data != expected) {
            eprintf(text_mismatch, address, data, expected);
            ++differences;
        }
    } while (++address != end);
    return differences;
}

// The read of the flash chips and the 27C1000, 23 wait-port writes a byte,
// is inlined into a copy of the loop of its own: no call per byte. The
// 28-pin EPROMs' reads, 52 (w8) or 54 (w10) writes a byte after a
// programming cycle of 2,200 and more, are called through the pointer.
[[gnu::flatten]] static uint32_t list_differences_by_rom_read_byte() { return list_differences(rom_read_byte); }

uint32_t verify_rom() {
    show_rom_bytes(program_state.file_size < head_bytes ? static_cast<uint16_t>(program_state.file_size) : head_bytes);
    ReadCycle cycle = variant_config().programmer.read_cycle;
    if (cycle == rom_read_byte) return list_differences_by_rom_read_byte();
    return list_differences(cycle);
}

uint16_t save_rom_file() {
    uint16_t handle = create_named(program_state.file_name);
    write_named(handle, image_at(0), static_cast<uint16_t>(program_state.file_size));
    dos_close(handle);
    return 0;
}
