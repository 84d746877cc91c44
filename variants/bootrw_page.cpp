// bootrw-page: its constants and its entry point.
#include "flash/program_loops.h"
#include "toolkit/bus.h"
#include "toolkit/messages.h"
#include "variants/entries.h"
#include "variants/program_main.h"

static constexpr VariantConfig config = {
    .banner = "RTL8139 Flash ROM programmer DAZADAra  version 1.00",
    .purpose_line = "このプログラムは JEDEC PAGE(128B) write flash用 です.\r\n",
    .machine_check = MachineCheck::banner_only,
    .search_order = variants::catalog::bootrw_page.search_order,
    .not_found_text = "みつかりません. ",
    .message_set = &english_messages,
    .rom_start = 0,
    .programmer = {.read_cycle = rom_read_byte, .program_loop = page_write_128},
};

PROGRAM_ENTRY(bootrw_page, config)
