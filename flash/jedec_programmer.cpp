#include "flash/jedec_programmer.h"

#include "flash/jedec.h"
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/image.h"
#include "toolkit/program_state.h"
#include "toolkit/programmer_flow.h"
#include "toolkit/shared_texts.h"

static const char text_current_caption[] = "\r\n[ 確認：現在のflash ROM内容 ]";
static const char text_flash_id[] = "\r\nFlash ROM ID = %4.4X     ";
static const char text_erase_next[] = "これから消去を開始します.\r\n";
static const char text_erasing[] = "\r\n[ 消去中 ]...しばらく（十数秒程度）お待ち下さい.";
static const char text_erase_error[] = "消去エラーです. ROM品種が違うかデバイスフォールトです. ";
static const char text_erased_caption[] = "             [ 消去結果（すべてFFならＯＫ） ] \r\n";
static const char text_write_next[] = TEXT_WRITE_NEXT;
static const char text_writing[] = "\r\n[ Flash ROM 書き込み中 ]  \r\n";
static const char text_result_caption[] = "\r\n[ 確認：書き込みの結果 ]";

constexpr uint16_t settle_after_erase = 100;  // long_wait units

int jedec_programmer_main() {
    programmer_head();

    jedec_reset();
    print_text(text_current_caption);
    show_rom_head();
    eprintf(text_flash_id, jedec_read_id());
    print_text(text_erase_next);
    confirm_or_stop();

    print_text(text_erasing);
    if (jedec_chip_erase() != 0) abort_with_message(text_erase_error);
    jedec_reset();
    show_rom_head();
    put_text(text_erased_caption);
    long_wait(settle_after_erase);
    put_text(text_write_next);
    print_text(variant_config().purpose_line);
    confirm_or_stop();

    put_text(text_writing);
    variant_config().programmer.program_loop();
    long_wait(settle_after_program);
    jedec_reset();
    rom_read_byte(card_page(program_state.io_base), 0);
    bus_idle(card_page(program_state.io_base));
    put_text(text_result_caption);
    // A listed difference is a failed run, not a completed one.
    return verify_rom() == 0 ? exit_completed : exit_verify_failed;
}
