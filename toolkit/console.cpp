#include "toolkit/console.h"

#include "platform/platform.h"
#include "toolkit/messages.h"
#include "toolkit/program_state.h"

// The command tail: its text from dos_psp_tail, ended by CR.
constexpr char command_tail_terminator = '\r';
constexpr uint16_t put_text_piece_bytes = 160;

void print_text(const char* text) { eprintf("%s", text); }

// DOS string output stops at '$'. The text itself may be read-only, so it
// goes out through a buffer that carries the '$': one piece for every text
// the programs have; a longer one is cut only between two characters, never
// inside a Shift-JIS pair.
static bool shift_jis_lead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

static void put_piece(char* piece, uint16_t filled) {
    piece[filled] = '$';
    dos_put_dollar_string(piece);
}

uint16_t put_text(const char* text) {
    uint16_t length = text_length(text);
    char piece[put_text_piece_bytes + 1];
    if (length < put_text_piece_bytes) {
        // One piece, so no pair to keep whole: one copy up to the '$'.
        uint16_t shown = 0;
        while (shown < length && text[shown] != '$') ++shown;
        __builtin_memcpy(piece, text, shown);
        if (shown != 0) put_piece(piece, shown);
        return length;
    }
    uint16_t filled = 0;
    bool in_pair = false;  // the byte before was a lead byte
    for (uint16_t i = 0; i < length && text[i] != '$'; ++i) {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        bool lead = !in_pair && shift_jis_lead(byte);
        if (filled >= put_text_piece_bytes - (lead ? 1 : 0)) {
            put_piece(piece, filled);
            filled = 0;
        }
        piece[filled++] = static_cast<char>(byte);
        in_pair = lead;
    }
    if (filled != 0) put_piece(piece, filled);
    return length;
}

void put_error_text(const char* text) {
    if (variant_config().message_set->fatal_to_stderr) {
        dos_write_near(dos_standard_error, text, text_length(text));
    } else {
        put_text(text);
    }
}

uint8_t read_key_raw() { return dos_flush_and_read_key(); }

void get_command_argument(char* buffer) {
    uint16_t offset = dos_psp_tail;
    while (offset < dos_psp_bytes && dos_psp_byte(offset) == ' ') ++offset;
    uint16_t length = 0;
    while (offset < dos_psp_bytes) {
        char c = static_cast<char>(dos_psp_byte(offset++));
        if (c == command_tail_terminator) break;
        buffer[length++] = c;
    }
    buffer[length] = '\0';
}

void get_file_name(const char* prompt, const char* empty_message) {
    get_command_argument(program_state.file_name);
    if (program_state.file_name[0] != '\0') return;
    print_text(text_no_argument);
    print_text(prompt);
    if (read_line(program_state.file_name, file_name_size) == LineStatus::too_long) {
        program_state.file_name[0] = '\0';
        abort_with_message(variant_config().message_set->name_too_long);
    }
    if (program_state.file_name[0] == '\0') abort_with_message(empty_message);
    print_text("\r\n");
}

void abort_with_message(const char* text) {
    put_error_text(text);
    put_error_text(variant_config().message_set->abnormal_end);
    dos_exit(exit_fatal);
}

void confirm_or_stop() {
    put_text(text_continue_prompt);
    if (read_key_raw() == key_escape) dos_exit(exit_stopped);
}
