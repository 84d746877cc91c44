#include "flash/jedec.h"
#include "flash/program_loops.h"
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"

constexpr uint32_t progress_mask = 0xFF;  // a line every 256 bytes

[[gnu::flatten]] void byte_write() {
    RegisterPort port = flash_register(program_state.io_base);
    uint32_t address = program_state.rom_start;
    uint32_t end = address + image_size();
    FarPtr image = chip_indexed(program_state.image, static_cast<uint16_t>(address));
    if (address < end) do {
            jedec_command(port, jedec_command_program);
            rom_write_byte(port, static_cast<uint16_t>(address), far_read8(image, static_cast<uint16_t>(address)));
            settle_wait();
            settle_wait();
            if ((address & progress_mask) == 0) {
                eprintf("Program address=[%4.4lX] \r", static_cast<unsigned long>(address));
            }
        } while (++address < end);
    put_text("\r\n");
}
