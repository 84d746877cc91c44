// eprog-64: its constants and its entry point.
#include "eprom/eprom_programmer.h"
#include "toolkit/bus.h"
#include "toolkit/messages.h"
#include "toolkit/shared_texts.h"
#include "variants/entries.h"
#include "variants/program_main.h"

static constexpr VariantConfig config = {
    .banner = "27C64 ROM programmer for RTL8139C    Version 2.10",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C64,128 用 です.\r\n",
    .machine_check = MachineCheck::pc98_probe,
    .search_order = variants::catalog::eprog_64.search_order,
    .not_found_text = "みつかりません.(2) ",
    .message_set = &japanese_messages,
    .rom_start = 0,
    .programmer = {.read_cycle = rom_read_byte_w8, .program_loop = eprom_write_pgm_on_we},
    .eprom = {.writing_caption = "\r\n[ UV/OTP EPROM 書き込み中 ]  \r\n", .closing_line = TEXT_DONE},
};

PROGRAM_ENTRY(eprog_64, config)
