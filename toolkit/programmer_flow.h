// What the flash and the EPROM programmers' flows share: their head (the
// start-up, the data file loaded and its head shown, the first key) and
// the settle after the programming loop. Inline,
// so that each flow is the same code as when written out in it.
#pragma once

#include <stdint.h>

#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/startup.h"

constexpr uint16_t settle_after_program = 100;  // long_wait units

__attribute__((always_inline)) inline void programmer_head() {
    run_startup();
    load_rom_file();
    show_file_head();
    print_text("\r\n");
    confirm_or_stop();
}
