// bootrw-1000: its constants and its entry point.
#include "eprom/eprom_programmer.h"
#include "toolkit/bus.h"
#include "toolkit/messages.h"
#include "variants/entries.h"
#include "variants/program_main.h"

static constexpr VariantConfig config = {
    .banner = "RTL8139 EPROM ROM programmer BOOTRW**  version 1.00",
    .purpose_line = "このプログラムは UV/OTPタイプ 32pin EPROM 27C1000用 です. \r\n",
    .machine_check = MachineCheck::banner_only,
    .search_order = variants::catalog::bootrw_1000.search_order,
    .not_found_text = "みつかりません. ",
    .message_set = &english_messages,
    .rom_start = 0,
    .programmer = {.read_cycle = rom_read_byte, .program_loop = eprom_write_pgm_on_we},
    .eprom = {.writing_caption = "\r\n[ EEPROM 書き込み中 ]  \r\n", .verify_caption = "\r\n[ 確認：書き込みの結果 ]"},
};

PROGRAM_ENTRY(bootrw_1000, config)
