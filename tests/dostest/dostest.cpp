// DOSTEST.COM: a self-test of the platform services, for any MS-DOS.
//
// One line per step on standard output: "PASS ..." / "FAIL ..." for a check
// the program can judge itself, "INFO ..." for an answer that depends on the
// machine (the probe, the PCI BIOS, the card's register). The last line is
// "N passed, N failed"; the exit code is 0 when nothing failed, else 1.
//
//   DOSTEST [/K] [/L] [anything]
//     /K  also read one key with 0Ch/07h (so that plain runs need no one at the keyboard)
//     /L  also read one line from standard input
//
// It leaves the file DOSTEST.TMP in the current directory.
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/pci_ids.h"

namespace {

constexpr uint16_t test_block_paragraphs = 4096;  // 64 KiB
constexpr const char* test_file_name = "DOSTEST.TMP";
constexpr uint16_t test_file_bytes = 300;
constexpr uint16_t near_read_bytes = 16;       // read back through a near buffer; the rest far
constexpr uint16_t file_data_offset = 0x0100;  // in the test block: the bytes written
constexpr uint16_t read_back_offset = 0x8000;  // in the test block: the bytes read back

int passed = 0;
int failed = 0;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    char line[200];
    va_list args;
    va_start(args, format);
    format_text(line, sizeof line, format, args);
    va_end(args);
    dos_write_near(dos_standard_output, line, text_length(line));
}

void check(bool ok, const char* what) {
    say("%s %s\r\n", ok ? "PASS" : "FAIL", what);
    if (ok)
        ++passed;
    else
        ++failed;
}

bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Formats the arguments with `format` and checks the text against `want`.
void check_format(const char* want, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check_format(const char* want, const char* format, ...) {
    char got[40];
    va_list args;
    va_start(args, format);
    format_text(got, sizeof got, format, args);
    va_end(args);
    bool ok = same_text(got, want);
    say("%s format %s [%s]", ok ? "PASS" : "FAIL", format, got);
    if (ok)
        ++passed;
    else {
        ++failed;
        say(" want [%s]", want);
    }
    say("\r\n");
}

int truncated(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int truncated(char* out, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = format_text(out, size, format, args);
    va_end(args);
    return length;
}

void check_dos(DosStatus status, const char* what) {
    check(!status.failed, what);
    if (status.failed) say("     DOS error %d\r\n", status.value);
}

void check_dos_error(DosStatus status, uint16_t error, const char* what) {
    check(status.failed && status.value == error, what);
}

// Returns whether the tail holds the option /`letter`, in either case.
bool tail_has_option(const char* tail, char letter) {
    for (; tail[0] != '\0'; ++tail) {
        if (tail[0] == '/' && (tail[1] == letter || tail[1] == letter + ('a' - 'A'))) return true;
    }
    return false;
}

void check_command_tail(char* tail) {
    uint8_t length = dos_psp_byte(dos_psp_tail_length);
    check(length <= 126, "command tail length at 80h is at most 126");
    if (length > 126) length = 126;
    for (uint8_t i = 0; i < length; ++i) tail[i] = static_cast<char>(dos_psp_byte(dos_psp_tail + i));
    tail[length] = '\0';
    say("INFO command tail, %d bytes: [%s]\r\n", length, tail);
    check(dos_psp_byte(dos_psp_tail + length) == '\r', "command tail ends with CR");
}

void check_formatting() {
    check_format("0", "%d", 0);
    check_format("-1", "%d", -1);
    check_format("2147483647", "%d", 2147483647);
    check_format("-2147483648", "%d", -2147483647 - 1);
    check_format("0", "%lu", 0ul);
    check_format("65536", "%lu", 65536ul);
    check_format("4294967295", "%lu", 4294967295ul);
    check_format("00", "%2.2X", 0u);
    check_format("FF", "%2.2X", 0xFFu);
    check_format("100", "%2.2X", 0x100u);
    check_format("0000", "%4.4X", 0u);
    check_format("FFFF", "%4.4X", 0xFFFFu);
    check_format("10000", "%4.4X", 0x10000u);
    check_format("0000", "%4.4lX", 0ul);
    check_format("FFFF", "%4.4lX", 0xFFFFul);
    check_format("FFFFFFFF", "%4.4lX", 0xFFFFFFFFul);
    check_format("", "%s", "");
    check_format("ROM", "%s", "ROM");
    check_format("100%", "%d%%", 100);

    char small[4];
    int length = truncated(small, sizeof small, "%lu", 4294967295ul);
    check(length == 10 && same_text(small, "429"), "format_text keeps size-1 bytes and a NUL, counts all 10");
}

// Returns the 64 KiB test block, or a null pointer when 48h refused it.
FarPtr check_memory() {
    DosStatus block = dos_allocate(test_block_paragraphs);
    check_dos(block, "48h gives 4096 paragraphs after the start-up's 4Ah");
    check_dos_error(dos_allocate(0xFFFF), dos_error_insufficient_memory, "48h of FFFFh paragraphs fails with 8");
    if (block.failed) return far_null();

    FarPtr p = far_make(block.value, 0);
    say("INFO test block at %4.4X:0000\r\n", block.value);
    far_write8(p, 0x0000, 0xA5);
    far_write8(p, 0xFFFF, 0x5A);
    check(far_read8(p, 0x0000) == 0xA5, "far byte at offset 0000h reads back");
    check(far_read8(p, 0xFFFF) == 0x5A, "far byte at offset FFFFh reads back");
    check(far_read8(far_make(block.value, 0xFFFF), 1) == 0xA5, "far offset FFFFh + 1 wraps to 0000h");
    return p;
}

void check_file(FarPtr block) {
    if (far_is_null(block)) return;
    for (uint16_t i = 0; i < test_file_bytes; ++i) {
        far_write8(block, file_data_offset + i, static_cast<uint8_t>(i * 7 + 3));
        far_write8(block, read_back_offset + i, 0);
    }

    DosStatus created = dos_create(test_file_name);
    check_dos(created, "3Ch creates DOSTEST.TMP");
    if (created.failed) return;
    DosStatus written = dos_write(created.value, far_make(block.segment, file_data_offset), test_file_bytes);
    check(!written.failed && written.value == test_file_bytes, "40h writes 300 bytes from a far buffer");
    check_dos(dos_close(created.value), "3Eh closes the new file");
    check_dos_error(dos_close(created.value), dos_error_invalid_handle, "3Eh of a closed handle fails with 6");

    DosStatus opened = dos_open_read(test_file_name);
    check_dos(opened, "3Dh opens DOSTEST.TMP");
    if (opened.failed) return;
    uint32_t length = 0;
    check(dos_file_length(opened.value, &length) && length == test_file_bytes, "42h measures 300 bytes");

    char head[near_read_bytes];
    DosStatus near_read = dos_read_near(opened.value, head, near_read_bytes);
    DosStatus far_read = dos_read(opened.value, far_make(block.segment, read_back_offset + near_read_bytes),
                                  test_file_bytes - near_read_bytes);
    check(!near_read.failed && near_read.value == near_read_bytes && !far_read.failed &&
              far_read.value == test_file_bytes - near_read_bytes,
          "3Fh reads 300 bytes from the start, near and far");
    bool same = true;
    for (uint16_t i = 0; i < test_file_bytes; ++i) {
        uint8_t want = far_read8(block, file_data_offset + i);
        uint8_t got = i < near_read_bytes ? static_cast<uint8_t>(head[i]) : far_read8(block, read_back_offset + i);
        if (got != want) same = false;
    }
    check(same, "bytes read back are the bytes written");
    DosStatus at_end = dos_read(opened.value, block, 1);
    check(!at_end.failed && at_end.value == 0, "3Fh at the end of the file reads 0 bytes");
    check_dos(dos_close(opened.value), "3Eh closes the file");

    check_dos_error(dos_open_read("NOSUCH.XYZ"), dos_error_file_not_found, "3Dh of a missing file fails with 2");
}

void show_dollar_output() {
    dos_put_dollar_string("INFO 09h stops at the dollar sign$FAIL 09h wrote past the dollar sign");
    dos_put_dollar_string("\r\n$");
    say("INFO 40h writes a $ as it is\r\n");
}

// One word to the card's flash access register, at address 0, and what the
// register and the data lines read back after a settle wait.
void show_register_answer(uint16_t io_base, uint8_t control, const char* name) {
    port_out32(io_base + flash_register_offset, bus_word(control, 0, 0));
    wait_port_writes(settle_wait_writes);
    uint32_t word = port_in32(io_base + flash_register_offset);
    uint8_t data = port_in8(io_base + flash_data_offset);
    say("INFO %s word to %4.4X: reads %8.8lX, data lines %2.2X\r\n", name, io_base + flash_register_offset,
        static_cast<unsigned long>(word), data);
}

// Answers of the machine: reported, not judged. With a card found, its
// register is put into the idle state and read back.
void show_bios_and_ports() {
    uint16_t probe = bios_machine_probe();
    say("INFO 1Ah AH=00h CX=FFFFh: CX=%4.4X (%s)\r\n", probe, probe == 0xFFFF ? "PC-98" : "not a PC-98");

    uint32_t signature = 0;
    PciStatus status = pci_installation_check(&signature);
    say("INFO 1Ah B101h: CF=%d AH=%2.2X EDX=%4.4lX\r\n", status.carry, status.ah,
        static_cast<unsigned long>(signature));

    uint16_t bus_device_function = 0;
    status = pci_find_device(realtek_device_id, realtek_vendor_id, 0, &bus_device_function);
    say("INFO 1Ah B102h 10EC:8139 index 0: CF=%d AH=%2.2X BX=%4.4X\r\n", status.carry, status.ah, bus_device_function);

    wait_port_writes(settle_wait_writes);
    wait_port_writes(0);
    if (status.carry || status.ah != 0) return;

    uint32_t bar0 = 0;
    status = pci_read_config_dword(bus_device_function, pci_bar0_register, &bar0);
    say("INFO 1Ah B10Ah BAR0: CF=%d AH=%2.2X ECX=%4.4lX\r\n", status.carry, status.ah,
        static_cast<unsigned long>(bar0));
    if (status.carry || status.ah != 0 || (bar0 & bar_io_space) == 0) return;

    uint32_t class_revision = 0;
    status = pci_read_config_dword(bus_device_function, pci_class_revision_register, &class_revision);
    say("INFO 1Ah B10Ah class/revision: CF=%d AH=%2.2X ECX=%8.8lX (PCI revision %2.2Xh)\r\n", status.carry, status.ah,
        static_cast<unsigned long>(class_revision), static_cast<unsigned>(class_revision & 0xFF));

    uint16_t io_base = static_cast<uint16_t>(bar0 & 0xFF00);
    show_register_answer(io_base, control_idle, "idle");   // chip deselected, outputs off
    show_register_answer(io_base, control_ce_oe, "read");  // chip selected at 0000h, outputs on
    show_register_answer(io_base, control_idle, "idle");
}

void read_from_user(const char* tail) {
    if (tail_has_option(tail, 'K')) {
        dos_put_dollar_string("Press a key: $");
        uint8_t key = dos_flush_and_read_key();
        say("\r\nINFO 0Ch/07h key: %2.2X\r\n", key);
    }
    if (tail_has_option(tail, 'L')) {
        say("Type a line: ");
        char line[64] = "(untouched)";
        LineStatus status = read_line(line, sizeof line);
        const char* how = status == LineStatus::ok         ? "ok"
                          : status == LineStatus::too_long ? "too long"
                                                           : "end of input";
        say("\r\nINFO line, %s: [%s]\r\n", how, line);
    }
}

}  // namespace

int main() {
    say("DOSTEST: platform self-test\r\n");
    char tail[128];
    check_command_tail(tail);
    check_formatting();
    check_file(check_memory());
    show_dollar_output();
    show_bios_and_ports();
    read_from_user(tail);
    // Longer than eprintf's piece buffer: it must arrive whole.
    eprintf("dostest: standard error, a field of 150: [%150s]\r\n", "end");
    say("%d passed, %d failed\r\n", passed, failed);
    dos_exit(failed == 0 ? 0 : 1);
}
