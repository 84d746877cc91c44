#include "eprom/eprom_programmer.h"
#include "eprom/program_cycles.h"
#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"

constexpr uint32_t progress_mask = 0x3F;  // a line every 64 addresses
static const char text_program_address[] = "Program address=[%4.4lX] \r";

using ProgramCycle = void (*)(RegisterPort port, uint16_t address, uint8_t data);

// Every byte once, FFh included, in ascending order; no read-back here.
template <ProgramCycle program_cycle>
[[gnu::flatten]] static void eprom_write() {
    RegisterPort port = flash_register(program_state.io_base);
    uint32_t start = program_state.rom_start;
    uint32_t end = start + program_state.rom_size;
    FarPtr image = chip_indexed(program_state.image, static_cast<uint16_t>(start));
    for (uint32_t address = start; address < end; ++address) {
        program_cycle(port, static_cast<uint16_t>(address), far_read8(image, static_cast<uint16_t>(address)));
        if ((address & progress_mask) == 0) eprintf(text_program_address, static_cast<unsigned long>(address));
    }
    eprintf(text_program_address, static_cast<unsigned long>(end - 1));
    put_text("\r\n");
}

void eprom_write_pgm_on_we() { eprom_write<eprom_program_byte_we>(); }
void eprom_write_pgm_on_ce() { eprom_write<eprom_program_byte_cs>(); }
