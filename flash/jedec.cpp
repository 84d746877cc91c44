#include "flash/jedec.h"

#include "toolkit/bus.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"

void jedec_reset() {
    jedec_command(card_page(program_state.io_base), jedec_command_reset);
    long_wait(jedec_reset_wait);
    rom_read_byte(card_page(program_state.io_base), 0);
}

// The reads follow the ID command at once.
uint16_t jedec_read_id() {
    jedec_command(card_page(program_state.io_base), jedec_command_id);
    uint8_t vendor = rom_read_byte(card_page(program_state.io_base), 0);
    uint8_t device = rom_read_byte(card_page(program_state.io_base), 1);
    jedec_reset();
    return static_cast<uint16_t>(device << 8 | vendor);
}

[[gnu::flatten]] static bool erased_up_to_file_size() {
    RegisterPort port = flash_register(program_state.io_base);
    uint32_t size = image_size();
    if (size == 0) return true;
    uint32_t address = 0;
    do {
        if (rom_read_byte(port, static_cast<uint16_t>(address)) != jedec_erased_byte) return false;
    } while (++address < size);
    return true;
}

// Judged by reading back, never by the chip's status bits: at most 26
// commands, of which 25 get the wait and a check.
uint16_t jedec_chip_erase() {
    uint16_t attempts = 0;
    for (;;) {
        jedec_command(card_page(program_state.io_base), jedec_command_erase_setup);
        jedec_command(card_page(program_state.io_base), jedec_command_chip_erase);
        ++attempts;
        if (attempts > jedec_erase_attempts) return 1;
        long_wait(jedec_erase_wait);
        if (erased_up_to_file_size()) return 0;
    }
}
