#include "eprom/eprom_programmer.h"

#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"
#include "toolkit/programmer_flow.h"
#include "toolkit/shared_texts.h"

static const char text_current_caption[] = "\r\n[ 確認：現在のROM内容 (start %4.4Xh番地) ] （すべてFFならＯＫ）";
static const char text_write_next[] = TEXT_WRITE_NEXT;

// The chip is only read until the second key.
int eprom_programmer_main() {
    const VariantConfig& config = variant_config();
    programmer_head();

    eprintf(text_current_caption, program_state.rom_start);
    show_rom_head();
    put_text(text_write_next);
    print_text(config.purpose_line);
    confirm_or_stop();

    put_text(config.eprom.writing_caption);
    config.programmer.program_loop();
    long_wait(settle_after_program);
    if (config.eprom.verify_caption != nullptr) put_text(config.eprom.verify_caption);
    uint32_t differences = verify_rom();
    bus_idle(card_page(program_state.io_base));
    if (config.eprom.closing_line != nullptr) print_text(config.eprom.closing_line);
    // A listed difference is a failed run, not a completed one.
    return differences == 0 ? exit_completed : exit_verify_failed;
}
