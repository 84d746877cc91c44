#include "flash/jedec.h"
#include "flash/program_loops.h"
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"

// A partial last page is padded with this up to the page boundary, so that
// every byte of the file is programmed and nothing past the image is read.
constexpr uint8_t page_padding = 0xFF;

[[gnu::flatten]] void page_write(uint16_t page_size) {
    RegisterPort port = flash_register(program_state.io_base);
    FarPtr image = program_state.image;
    uint32_t size = image_size();
    uint32_t whole_pages = size / page_size;
    uint32_t tail = size % page_size;
    uint16_t pages = static_cast<uint16_t>(whole_pages + (tail != 0 ? 1 : 0));
    eprintf("PageSize=[%d],  PageFactor=[%d] \r\n", page_size, pages);
    uint32_t offset = 0;  // into the image, and the ROM address
    while (offset < size) {
        uint32_t first = offset;
        uint32_t page_end = first + page_size;
        uint32_t data_end = page_end < size ? page_end : size;
        jedec_command(port, jedec_command_program);
        do {  // at least the page's first byte
            rom_write_byte(port, static_cast<uint16_t>(offset), far_read8(image, static_cast<uint16_t>(offset)));
        } while (++offset < data_end);
        for (; offset < page_end; ++offset) rom_write_byte(port, static_cast<uint16_t>(offset), page_padding);
        long_wait(page_program_wait);
        eprintf("Program address=[%4.4X] \r", static_cast<unsigned>(first));
    }
    put_text("\r\n");
}

void page_write_128() { page_write(flash_page_size); }
