#include "readers/eprom_reader.h"

#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/files.h"
#include "toolkit/image.h"
#include "toolkit/messages.h"
#include "toolkit/program_state.h"
#include "toolkit/shared_texts.h"
#include "toolkit/startup.h"

static const char text_vpp_advice[] = "※　読み出しの際はVppに12Vを加えないほうが安全です（5Vにはする必要あり）.\r\n";
static const char text_output_prompt[] = "作成するファイルの名前を入力して下さい==>";
static const char text_output_empty[] = "ファイルのオープンで失敗しました...";
static const char text_output_name[] = "出力するデータファイル名＝\"%s\" .   \r\n";
static const char text_done[] = TEXT_DONE;
// The progress line "addr=%4.4X\r", its four X filled in here rather than
// by eprintf: it is printed between two cycles, and this takes a tenth of
// the formatter's instructions. Written as eprintf writes it, in one DOS
// write to standard error.
static char progress_line[] = "addr=XXXX\r";
constexpr uint16_t progress_digits_end = 9;  // just past the last of the four X
constexpr uint16_t progress_digits = 4;

[[gnu::noinline]] static void print_progress(uint16_t address) {
    for (uint16_t i = progress_digits_end; i > progress_digits_end - progress_digits; --i, address >>= 4) {
        char digit = static_cast<char>(address & 0xF);
        progress_line[i - 1] = static_cast<char>(digit < 10 ? '0' + digit : 'A' - 10 + digit);
    }
    dos_write_near(dos_standard_error, progress_line, sizeof progress_line - 1);
}

uint16_t save_rom_file_halves() {
    uint16_t half = static_cast<uint16_t>(program_state.file_size / 2);
    uint16_t handle = create_named(program_state.file_name);
    write_named(handle, far_make(program_state.image.segment, 0), half);
    write_named(handle, far_make(program_state.image.segment, half), half);
    dos_close(handle);
    return 0;
}

// The chip into the image: nothing but the cycles, the stores and the odd
// progress line. A pass reads copy_run_bytes bytes, unrolled, so that a
// byte costs its cycle's IN and OUTs and four instructions more: its read
// word from the run's first one, the data byte brought down (ROL) and
// shifted into the top of `collected` (SHRD), the idle word; every fourth
// byte the four, then in memory order, go out in one store. A chip's size
// and its progress interval are multiples of copy_run_bytes, and the image
// starts at offset 0, so no store crosses the segment's end.
constexpr uint16_t copy_run_bytes = 32;
constexpr uint16_t bytes_per_store = 4;

template <ReadWiring wiring>
[[gnu::flatten]] static void copy_chip() {
    RegisterPort port = flash_register(program_state.io_base);
    uint16_t progress_mask = static_cast<uint16_t>(variant_config().reader.progress_interval - 1);
    uint16_t runs = static_cast<uint16_t>(image_size() / copy_run_bytes);
    uint32_t run_word = bus_word(wiring.control, 0, 0);  // the read word of the run's first byte
    FarPtr run_image = program_state.image;              // where the run's first byte goes
    uint32_t collected = 0;                              // the last four bytes read, the latest on top
    do {
        uint16_t run_address = static_cast<uint16_t>(run_word);
#pragma GCC unroll 32
        for (uint16_t i = 0; i < copy_run_bytes; ++i) {
            collected = read_then_idle<Gather::above>(port, run_word + i, wiring, collected);
            if (i == 0 && (run_address & progress_mask) == 0) print_progress(run_address);
            if (i % bytes_per_store == bytes_per_store - 1)
                far_write32(run_image, static_cast<uint16_t>(i + 1 - bytes_per_store), collected);
        }
        run_word += copy_run_bytes;
        run_image.offset = static_cast<uint16_t>(run_image.offset + copy_run_bytes);
    } while (--runs != 0);
}

void copy_chip_w8() { copy_chip<ce_wired_read>(); }
void copy_chip_w10() { copy_chip<ce_pgm_read>(); }

int eprom_reader_main() {
    const VariantConfig& config = variant_config();
    startup_checks();
    if (config.reader.vpp_advice) print_text(text_vpp_advice);
    program_state.file_size = config.reader.read_size;
    program_state.rom_size = config.reader.read_size;
    program_state.image = dos_alloc(config.reader.read_size, 1);
    if (far_is_null(program_state.image)) abort_with_message(text_no_memory);
    startup_card();

    get_file_name(text_output_prompt, text_output_empty);
    eprintf(text_output_name, program_state.file_name);
    confirm_or_stop();

    config.reader.copy_loop();
    config.reader.save_routine();
    print_text(text_done);
    return exit_completed;
}
