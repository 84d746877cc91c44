// PC expansion ROM images for tests, built from a few fields: 55h AAh, the
// size in 512-byte blocks, a PCIR with the IDs, its length and the base
// class, and the checksum byte last (made wrong by `checksum_off`). A field
// that falls past the file's end is left out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

namespace rom_image {

struct Image {
    size_t size = 0x800;  // the file's bytes
    uint8_t blocks = 4;   // the size field
    uint16_t pcir_at = 0x40;
    const char* signature = "PCIR";
    uint16_t pcir_length = 0x18;
    uint16_t vendor = 0x10EC, device = 0x8139;
    uint8_t base_class = 0x02;
    uint8_t checksum_off = 0;  // what the image's bytes add up to
};

inline std::vector<uint8_t> build(const Image& m) {
    std::vector<uint8_t> rom(m.size, 0);
    auto put8 = [&rom](size_t at, uint8_t v) {
        if (at < rom.size()) rom[at] = v;
    };
    auto put16 = [&put8](size_t at, uint16_t v) {
        put8(at, static_cast<uint8_t>(v));
        put8(at + 1, static_cast<uint8_t>(v >> 8));
    };
    put8(0, 0x55);
    put8(1, 0xAA);
    put8(2, m.blocks);
    put16(0x18, m.pcir_at);
    if (m.pcir_at != 0) {
        for (size_t i = 0; i < 4; ++i) put8(m.pcir_at + i, static_cast<uint8_t>(m.signature[i]));
        put16(m.pcir_at + 0x04, m.vendor);
        put16(m.pcir_at + 0x06, m.device);
        put16(m.pcir_at + 0x0A, m.pcir_length);
        put8(m.pcir_at + 0x0F, m.base_class);
        put16(m.pcir_at + 0x10, m.blocks);
        put8(m.pcir_at + 0x15, 0x80);  // the last image
    }
    const size_t image = std::min<size_t>(rom.size(), m.blocks * 512u);
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < image; ++i) sum = static_cast<uint8_t>(sum + rom[i]);
    if (image > 0) rom[image - 1] = static_cast<uint8_t>(-sum + m.checksum_off);
    return rom;
}

}  // namespace rom_image
