// Console operations and the one way a program ends on a fatal error.
#pragma once

#include <stdint.h>

constexpr uint8_t key_escape = 0x1B;
constexpr uint8_t exit_completed = 0;
constexpr uint8_t exit_stopped = 1;  // [ESC], or not a PC-98
constexpr uint8_t exit_verify_failed = 2;
constexpr uint8_t exit_fatal = 255;

// Formatted output of a plain text to standard error.
void print_text(const char* text);
uint16_t put_text(const char* text);
void put_error_text(const char* text);
uint8_t read_key_raw();
// `buffer` holds at least 128 bytes.
void get_command_argument(char* buffer);
void get_file_name(const char* prompt, const char* empty_message);
[[noreturn]] void abort_with_message(const char* text);
// The continue prompt and one key; [ESC] ends the program with exit code 1.
void confirm_or_stop();
