// PROBE.COM: a small program built twice, as a .COM and for the host, that
// touches every kind of outcome the harness compares: both console streams
// (Shift-JIS included), a file, the card's flash register and the wait port,
// a key, line input and the exit code.
//
//   PROBE [anything]: echoes its command tail, writes PROBE.OUT, reads chip
//   byte 0 and 1, reads a line and a key; exit code 1 when the key is ESC.
#include "platform/platform.h"
#include "toolkit/bus.h"
#include "toolkit/console.h"
#include "toolkit/pci_ids.h"

namespace {

constexpr uint16_t io_window_mask = 0xFF00;
constexpr uint32_t read_word = bus_word(control_ce_oe, 0, 0);
constexpr uint32_t idle_word = bus_word(control_idle, 0, 0);
constexpr uint32_t access_wait_writes = 3;

void out(const char* text) { dos_write_near(dos_standard_output, text, text_length(text)); }

uint8_t read_chip_byte(uint16_t io_base, uint16_t address) {
    port_out32(io_base + flash_register_offset, read_word | address);
    wait_port_writes(access_wait_writes);
    const uint8_t value = port_in8(io_base + flash_data_offset);
    port_out32(io_base + flash_register_offset, idle_word);
    return value;
}

}  // namespace

int main() {
    char tail[128];
    const uint8_t length = dos_psp_byte(dos_psp_tail_length);
    for (uint8_t i = 0; i < length; ++i) tail[i] = static_cast<char>(dos_psp_byte(dos_psp_tail + i));
    tail[length] = '\0';
    eprintf("probe: tail [%s]\r\n", tail);
    dos_put_dollar_string("probe: ソ表ｱ on standard output\r\n$");

    DosStatus file = dos_create("PROBE.OUT");
    if (!file.failed) {
        out("probe: PROBE.OUT created\r\n");
        dos_write_near(file.value, "written by the probe\r\n", 22);
        dos_close(file.value);
    }

    uint16_t bus_device_function = 0;
    uint32_t bar0 = 0;
    if (!pci_find_device(realtek_device_id, realtek_vendor_id, 0, &bus_device_function).carry &&
        !pci_read_config_dword(bus_device_function, pci_bar0_register, &bar0).carry) {
        const uint16_t io_base = static_cast<uint16_t>(bar0 & io_window_mask);
        eprintf("probe: chip bytes %2.2X %2.2X\r\n", read_chip_byte(io_base, 0), read_chip_byte(io_base, 1));
    } else {
        eprintf("probe: no card\r\n");
    }

    char line[16];
    if (read_line(line, sizeof line) == LineStatus::ok) eprintf("probe: line [%s]\r\n", line);
    const uint8_t key = dos_flush_and_read_key();
    eprintf("probe: key %2.2X\r\n", key);
    return key == key_escape ? 1 : 0;
}
