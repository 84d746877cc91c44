#include "flash/jedec.h"
#include "flash/program_loops.h"
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/program_state.h"

constexpr uint32_t progress_mask = 0xFF;  // a line every 256 bytes

void byte_write() {
    uint32_t end = static_cast<uint32_t>(state.rom_start) + state.file_size;
    uint16_t offset = 0;
    for (uint32_t address = state.rom_start; address < end; ++address) {
        jedec_command(jedec_command_program);
        rom_write_byte(state.io_base, static_cast<uint16_t>(address), far_read8(state.image, offset));
        ++offset;
        settle_wait();
        settle_wait();
        if ((address & progress_mask) == 0) {
            eprintf("Program address=[%4.4lX] \r", static_cast<unsigned long>(address));
        }
    }
    put_text("\r\n");
}
