// The DOS services of the seam, on the virtual PC-98's DOS. Names and near
// buffers live in host memory; far buffers in the machine's memory.
#include <string.h>

#include <string>
#include <string_view>

#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sim/broken_run.h"
#include "sim/console.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"
#include "sim/memory.h"

using host::detail::machine;

namespace {

DosStatus status_of(sim::DosAnswer answer) { return DosStatus{answer.failed, answer.value}; }

}  // namespace

uint8_t far_read8(FarPtr base, uint16_t index) {
    return machine().memory().far_read8(base.segment, base.offset, index);
}

void far_write8(FarPtr base, uint16_t index, uint8_t value) {
    machine().memory().far_write8(base.segment, base.offset, index, value);
}

void far_write32(FarPtr base, uint16_t index, uint32_t value) {
    for (uint16_t i = 0; i < 4; ++i)
        far_write8(base, static_cast<uint16_t>(index + i), static_cast<uint8_t>(value >> (8 * i)));
}

void dos_put_dollar_string(const char* text) {
    const char* end = strchr(text, '$');
    const size_t length = end ? static_cast<size_t>(end - text) : strlen(text);
    machine().console().write(sim::Channel::out, std::string_view(text, length));
}

uint8_t dos_flush_and_read_key() {
    const std::optional<uint8_t> key = machine().keyboard().flush_and_read();
    if (!key) throw host::detail::RunBroken{sim::no_key_error};
    return *key;
}

DosStatus dos_create(const char* name) { return status_of(machine().dos().create(name)); }

DosStatus dos_open_read(const char* name) { return status_of(machine().dos().open(name, sim::dos_access_read_only)); }

DosStatus dos_close(uint16_t handle) { return status_of(machine().dos().close(handle)); }

DosStatus dos_read(uint16_t handle, FarPtr buffer, uint16_t count) {
    return status_of(machine().dos().read(handle, buffer.segment, buffer.offset, count));
}

DosStatus dos_write(uint16_t handle, FarPtr buffer, uint16_t count) {
    return status_of(machine().dos().write(handle, buffer.segment, buffer.offset, count));
}

DosStatus dos_write_near(uint16_t handle, const char* text, uint16_t count) {
    return status_of(machine().dos().write_bytes(handle, std::string_view(text, count)));
}

DosStatus dos_read_near(uint16_t handle, char* buffer, uint16_t count) {
    std::string bytes;
    const sim::DosAnswer answer = machine().dos().read_bytes(handle, bytes, count);
    if (!answer.failed) memcpy(buffer, bytes.data(), bytes.size() < count ? bytes.size() : count);
    return status_of(answer);
}

bool dos_file_length(uint16_t handle, uint32_t* length) {
    sim::Dos& dos = machine().dos();
    uint32_t end = 0;
    uint32_t start = 0;
    if (dos.seek(handle, sim::dos_seek_from_end, 0, &end).failed) return false;
    if (dos.seek(handle, sim::dos_seek_from_start, 0, &start).failed) return false;
    *length = end;
    return true;
}

DosStatus dos_allocate(uint16_t paragraphs) {
    sim::Machine& m = machine();
    uint16_t largest = 0;
    return status_of(m.arena().allocate(paragraphs, m.psp_segment(), &largest));
}

void dos_exit(uint8_t code) { throw host::detail::ProgramExit{code}; }

uint8_t dos_psp_byte(uint16_t offset) {
    sim::Machine& m = machine();
    return m.memory().read8(sim::Memory::linear(m.psp_segment(), offset));
}
