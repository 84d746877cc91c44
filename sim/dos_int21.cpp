// INT 21h at the register level: unpacks the registers a CPU emulator hands
// over, calls the DOS service, and packs its answer back as DOS does (carry
// flag, AX, and BX/DX where a function returns more).
#include <stdio.h>

#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"

namespace sim {

namespace {

constexpr size_t path_max_bytes = 128;  // DOS's longest ASCIIZ path, NUL included
constexpr uint8_t dos_version_major = 5;
constexpr uint8_t dos_version_minor = 0;
constexpr uint8_t flush_then_read_key = 0x07;
constexpr uint8_t default_drive = 0;  // 36h: DL=0 the current drive, 1 = A:
constexpr uint8_t drive_a = 1;
constexpr uint16_t invalid_drive = 0xFFFF;

void answer(Registers& r, DosAnswer a) {
    r.set_ax(a.value);
    r.carry = a.failed;
}

std::string hex2(unsigned v) {
    char text[8];
    snprintf(text, sizeof text, "%02Xh", v & 0xFF);
    return text;
}

ServiceOutcome unserved(const std::string& what) {
    ServiceOutcome outcome;
    outcome.kind = ServiceOutcome::Kind::unserved;
    outcome.message = "INT 21h " + what + " not served";
    return outcome;
}

}  // namespace

ServiceOutcome Dos::int21(Registers& regs) {
    // An ASCIIZ name at DS:DX; false when it has no NUL within DOS's limit.
    auto name_at_ds_dx = [&](std::string* name) {
        name->clear();
        for (uint32_t i = 0; i < path_max_bytes; ++i) {
            uint8_t b = memory_.far_read8(regs.ds, regs.dx(), i);
            if (b == 0) {
                work_ += DriveFolder::split_name(*name).components.size() * work_per_path_component;
                return true;
            }
            *name += static_cast<char>(b);
        }
        return false;
    };
    // A transfer costs its bytes.
    auto moved = [&](DosAnswer a) {
        if (!a.failed) work_ += uint64_t{a.value} * work_per_byte;
        return a;
    };
    std::string name;
    uint16_t largest = 0;
    switch (regs.ah()) {
    case dos_display_string:
        put_dollar_string(regs.ds, regs.dx());
        regs.set_al('$');
        break;
    case dos_flush_buffer_read_keyboard: {
        if (regs.al() != flush_then_read_key) return unserved("function 0Ch AL=" + hex2(regs.al()));
        std::optional<uint8_t> key = keyboard_.flush_and_read();
        if (!key) {
            ServiceOutcome outcome;
            outcome.kind = ServiceOutcome::Kind::no_key;
            outcome.message = "INT 21h function 0Ch AL=07h waits for a key and none is left";
            return outcome;
        }
        regs.set_al(*key);
        break;
    }
    case dos_get_version_number:
        regs.set_ax(static_cast<uint16_t>(dos_version_minor << 8 | dos_version_major));
        regs.set_bx(0);
        regs.set_cx(0);
        break;
    case dos_get_disk_free_space: {
        std::optional<DiskSpace> space;
        if (regs.dl() == default_drive || regs.dl() == drive_a) space = disk_space();
        if (!space) {
            regs.set_ax(invalid_drive);
            break;
        }
        regs.set_ax(space->sectors_per_cluster);
        regs.set_bx(space->free_clusters);
        regs.set_cx(space->bytes_per_sector);
        regs.set_dx(space->total_clusters);
        break;
    }
    case dos_create_file_with_handle:
        answer(regs, name_at_ds_dx(&name) ? create(name, regs.cx()) : DosAnswer{true, dos_error_path_not_found});
        break;
    case dos_open_file_with_handle:
        answer(regs, name_at_ds_dx(&name) ? open(name, regs.al()) : DosAnswer{true, dos_error_path_not_found});
        break;
    case dos_close_file_with_handle: answer(regs, close(regs.bx())); break;
    case dos_read_file_or_device: answer(regs, moved(read(regs.bx(), regs.ds, regs.dx(), regs.cx()))); break;
    case dos_write_file_or_device: answer(regs, moved(write(regs.bx(), regs.ds, regs.dx(), regs.cx()))); break;
    case dos_move_file_pointer: {
        uint32_t position = 0;
        int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(regs.cx()) << 16 | regs.dx());
        DosAnswer a = seek(regs.bx(), regs.al(), offset, &position);
        answer(regs, a);
        if (!a.failed) regs.set_dx(static_cast<uint16_t>(position >> 16));
        break;
    }
    case dos_allocate_memory: {
        DosAnswer a = arena_.allocate(regs.bx(), current_psp_, &largest);
        answer(regs, a);
        if (a.failed && a.value == dos_error_not_enough_memory) regs.set_bx(largest);
        break;
    }
    case dos_free_allocated_memory: answer(regs, arena_.release(regs.es)); break;
    case dos_set_memory_block_size: {
        DosAnswer a = arena_.resize(regs.es, regs.bx(), &largest);
        answer(regs, a);
        if (a.failed && a.value == dos_error_not_enough_memory) regs.set_bx(largest);
        break;
    }
    case dos_end_program: {
        close_all_files();
        ServiceOutcome outcome;
        outcome.kind = ServiceOutcome::Kind::exited;
        outcome.exit_code = regs.al();
        return outcome;
    }
    default: return unserved("function " + hex2(regs.ah()));
    }
    return ServiceOutcome{};
}

}  // namespace sim
