// DOS's own numbers, as the virtual PC-98's DOS answers with them: the
// INT 21h functions it serves (AH), what their registers select, the handles
// a program starts with, and the error codes a failed call returns in AX
// with the carry flag set. Each is stated here from DOS itself, under
// the name DOS's reference gives it, so that the machine judging a program
// never borrows a number from the program it judges.
#pragma once

#include <stdint.h>

namespace sim {

// Interrupt vectors.
constexpr uint8_t dos_vector_terminate = 0x20;  // INT 20h: Terminate Program
constexpr uint8_t dos_vector_services = 0x21;   // INT 21h: the function in AH

// INT 21h functions (AH).
constexpr uint8_t dos_display_string = 0x09;              // Display String ('$'-terminated)
constexpr uint8_t dos_flush_buffer_read_keyboard = 0x0C;  // Flush Buffer, Read Keyboard (function in AL)
constexpr uint8_t dos_get_version_number = 0x30;          // Get Version Number
constexpr uint8_t dos_get_disk_free_space = 0x36;         // Get Disk Free Space
constexpr uint8_t dos_create_file_with_handle = 0x3C;     // Create File with Handle
constexpr uint8_t dos_open_file_with_handle = 0x3D;       // Open File with Handle
constexpr uint8_t dos_close_file_with_handle = 0x3E;      // Close File with Handle
constexpr uint8_t dos_read_file_or_device = 0x3F;         // Read File or Device
constexpr uint8_t dos_write_file_or_device = 0x40;        // Write File or Device
constexpr uint8_t dos_move_file_pointer = 0x42;           // Move File Pointer
constexpr uint8_t dos_allocate_memory = 0x48;             // Allocate Memory
constexpr uint8_t dos_free_allocated_memory = 0x49;       // Free Allocated Memory
constexpr uint8_t dos_set_memory_block_size = 0x4A;       // Set Memory Block Size
constexpr uint8_t dos_end_program = 0x4C;                 // End Program (exit code in AL)

// The handles every program starts with, open on the devices COMMAND.COM
// gives it; a file gets the lowest one free from the first after them.
constexpr uint16_t dos_standard_input = 0;      // CON
constexpr uint16_t dos_standard_output = 1;     // CON
constexpr uint16_t dos_standard_error = 2;      // CON
constexpr uint16_t dos_standard_auxiliary = 3;  // AUX
constexpr uint16_t dos_standard_printer = 4;    // PRN

// 3Ch: the attribute (CX) a plain new file gets.
constexpr uint16_t dos_attribute_archive = 0x20;
// 3Dh: the access mode (low 3 bits of AL).
constexpr uint8_t dos_access_read_only = 0;
constexpr uint8_t dos_access_write_only = 1;
constexpr uint8_t dos_access_read_write = 2;
// 42h: where the move counts from (AL).
constexpr uint8_t dos_seek_from_start = 0;
constexpr uint8_t dos_seek_from_current = 1;
constexpr uint8_t dos_seek_from_end = 2;

// The program segment prefix, and where a .COM is loaded and starts, right
// after it in the same segment.
constexpr uint16_t dos_psp_bytes = 0x100;
constexpr uint16_t dos_com_entry_offset = dos_psp_bytes;

// Error codes (AX when the carry flag is set).
constexpr uint16_t dos_error_invalid_function = 0x01;     // ERROR_INVALID_FUNCTION
constexpr uint16_t dos_error_file_not_found = 0x02;       // ERROR_FILE_NOT_FOUND
constexpr uint16_t dos_error_path_not_found = 0x03;       // ERROR_PATH_NOT_FOUND
constexpr uint16_t dos_error_too_many_open_files = 0x04;  // ERROR_TOO_MANY_OPEN_FILES
constexpr uint16_t dos_error_access_denied = 0x05;        // ERROR_ACCESS_DENIED
constexpr uint16_t dos_error_invalid_handle = 0x06;       // ERROR_INVALID_HANDLE
constexpr uint16_t dos_error_arena_trashed = 0x07;        // ERROR_ARENA_TRASHED: the MCB chain is destroyed
constexpr uint16_t dos_error_not_enough_memory = 0x08;    // ERROR_NOT_ENOUGH_MEMORY
constexpr uint16_t dos_error_invalid_block = 0x09;        // ERROR_INVALID_BLOCK
constexpr uint16_t dos_error_invalid_access = 0x0C;       // ERROR_INVALID_ACCESS

}  // namespace sim
