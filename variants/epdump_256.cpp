// epdump-256: its constants and its entry point.
#include "readers/eprom_reader.h"
#include "toolkit/image.h"
#include "toolkit/messages.h"
#include "variants/entries.h"
#include "variants/program_main.h"

static constexpr VariantConfig config = {
    .banner = "RTL8139 UV-EPROM(27C256) reader EPDUMP256  Version 2.0",
    .purpose_line = "このプログラムは UV/OTPタイプ 28pin EPROM 27C256用 です. \r\n",
    .machine_check = MachineCheck::banner_only,
    .search_order = variants::catalog::epdump_256.search_order,
    .not_found_text = "みつかりません. ",
    .message_set = &japanese_messages,
    .rom_start = 0,
    .reader = {.copy_loop = copy_chip_w10,
               .read_size = variants::catalog::epdump_256.reach_bytes,
               .progress_interval = 512,
               .vpp_advice = true,
               .save_routine = save_rom_file},
};

PROGRAM_ENTRY(epdump_256, config)
