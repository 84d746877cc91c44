#include "eprom/eprom_programmer.h"
#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/program_state.h"

constexpr uint32_t progress_mask = 0x3F;  // a line every 64 addresses
static const char text_program_address[] = "Program address=[%4.4lX] \r";

// Every byte once, FFh included, in ascending order; no read-back here.
void eprom_write(ProgramCycle program_cycle) {
    uint32_t start = state.rom_start;
    uint32_t end = start + state.rom_size;
    uint16_t offset = 0;
    for (uint32_t address = start; address < end; ++address) {
        program_cycle(state.io_base, static_cast<uint16_t>(address), far_read8(state.image, offset));
        if ((address & progress_mask) == 0) eprintf(text_program_address, static_cast<unsigned long>(address));
        ++offset;
    }
    eprintf(text_program_address, static_cast<unsigned long>(end - 1));
    put_text("\r\n");
}
