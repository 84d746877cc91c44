// The one seam between the programs and the machine.
//
// Every service the programs take from DOS, the BIOS and the ports is one
// function here. Two backends implement it: platform/dos (real mode, INT 21h,
// INT 1Ah, IN/OUT) and platform/host (forwards to the virtual PC-98 in
// process). Nothing above this header knows which one it runs on.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "platform/far_ptr.h"

// Result of a DOS call: the carry flag as a status, the error code in AX.
struct DosStatus {
    bool failed;     // carry flag set
    uint16_t value;  // AX: the result when !failed, the DOS error code when failed
};

// DOS error codes the programs can meet.
enum : uint16_t {
    dos_error_file_not_found = 2,
    dos_error_path_not_found = 3,
    dos_error_too_many_open_files = 4,
    dos_error_access_denied = 5,
    dos_error_invalid_handle = 6,
    dos_error_insufficient_memory = 8,
};

// The handles DOS opens for every program.
enum : uint16_t {
    dos_standard_input = 0,
    dos_standard_output = 1,
    dos_standard_error = 2,
};

// INT 21h 09h: text on standard output up to (not including) the first '$'.
void dos_put_dollar_string(const char* text);
// INT 21h 0Ch AL=07h: discard type-ahead, wait for one key, no echo, no Ctrl-C check.
uint8_t dos_flush_and_read_key();
// INT 21h 3Ch CX=20h: create or empty a file; value = handle.
DosStatus dos_create(const char* name);
// INT 21h 3Dh AL=00h: open for reading; value = handle.
DosStatus dos_open_read(const char* name);
// INT 21h 3Eh.
DosStatus dos_close(uint16_t handle);
// INT 21h 3Fh / 40h on a far buffer; value = bytes moved.
DosStatus dos_read(uint16_t handle, FarPtr buffer, uint16_t count);
DosStatus dos_write(uint16_t handle, FarPtr buffer, uint16_t count);
// INT 21h 40h on a near text; value = bytes written.
DosStatus dos_write_near(uint16_t handle, const char* text, uint16_t count);
// INT 21h 3Fh on a near buffer (line input reads standard input with it).
DosStatus dos_read_near(uint16_t handle, char* buffer, uint16_t count);
// INT 21h 42h: length of an open file; leaves the file position at 0.
bool dos_file_length(uint16_t handle, uint32_t* length);
// INT 21h 48h: allocate paragraphs; value = segment of the block.
DosStatus dos_allocate(uint16_t paragraphs);
// INT 21h 4Ch.
[[noreturn]] void dos_exit(uint8_t code);
// A byte of this program's segment prefix.
uint8_t dos_psp_byte(uint16_t offset);
// Its layout as the programs read it: the command tail's length, the tail
// (ended by CR), the end of the prefix.
enum : uint16_t {
    dos_psp_tail_length = 0x80,
    dos_psp_tail = 0x81,
    dos_psp_bytes = 0x100,
};

// INT 1Ah AH=00h with CX=FFFFh: the CX that comes back (FFFFh on a PC-98).
uint16_t bios_machine_probe();

// PCI BIOS, INT 1Ah AH=B1h.
struct PciStatus {
    bool carry;
    uint8_t ah;
};
// B101h, DX=0: EDX comes back as *edx.
PciStatus pci_installation_check(uint32_t* edx);
// B102h: BX (bus, device, function) of the index-th function with these IDs.
PciStatus pci_find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index, uint16_t* bus_device_function);
// B10Ah: configuration dword `reg` of a function found by B102h.
PciStatus pci_read_config_dword(uint16_t bus_device_function, uint16_t reg, uint32_t* value);

// "Standard library" services, shared by both backends (platform/common).
// Formatted output to standard error: %s %d %lu %2.2X %4.4X %4.4lX. The
// call's text is written out (a DOS write on standard error) before it returns.
void eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The formatter behind it: writes at most size-1 bytes and a NUL, returns
// the length of the whole text it would have written.
int format_text(char* out, int size, const char* format, va_list args);
// One line from standard input without its line end.
enum class LineStatus { ok, end_of_input, too_long };
// end_of_input: nothing was read and `buffer` is untouched. too_long: the
// line did not fit in size-1 bytes; the rest of it was read and dropped and
// `buffer` holds a NUL-terminated prefix. Never writes past buffer[size-1].
LineStatus read_line(char* buffer, uint16_t size);
uint16_t text_length(const char* text);

// Far data and port I/O: declared below for the host build, defined
// inline for the DOS build in dos/far_memory.h and dos/port_io.h.
// - far_read8, far_write8: one byte at `index`, which is added to the
//   pointer's offset modulo 64 KiB.
// - far_write32: `value`, low byte first, at index .. index+3 (a constant
//   index), which lie inside the segment (the sum with the offset at most
//   FFFCh).
// - shift_in_top_byte: `collected` moved up a byte, the top byte of `word`
//   below it.
// - shift_in_top_byte_above: `collected` moved down a byte, the top byte of
//   `word` above it.
// - port_out8, port_out32, port_in8, port_in32: one access to `port`.
// - wait_port_writes: `count` writes to the wait port; count may be 0.
#if defined(PC98_DOS)
#include "dos/far_memory.h"  // inline, through FS
#include "dos/port_io.h"     // inline IN/OUT and the wait loops
#else
uint8_t far_read8(FarPtr base, uint16_t index);
void far_write8(FarPtr base, uint16_t index, uint8_t value);
void far_write32(FarPtr base, uint16_t index, uint32_t value);
inline uint32_t shift_in_top_byte(uint32_t collected, uint32_t word) { return collected << 8 | word >> 24; }
inline uint32_t shift_in_top_byte_above(uint32_t collected, uint32_t word) {
    return collected >> 8 | (word & 0xFF000000);
}
void port_out8(uint16_t port, uint8_t value);
void port_out32(uint16_t port, uint32_t value);
uint8_t port_in8(uint16_t port);
uint32_t port_in32(uint16_t port);
void wait_port_writes(uint32_t count);
#endif
