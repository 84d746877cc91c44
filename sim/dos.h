// The DOS of the virtual PC-98: the INT 21h functions the programs use, file
// handles on host files inside the drive folder, the PSP and its command
// tail, console and keyboard I/O.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/dos_codes.h"
#include "sim/drive_folder.h"
#include "sim/machine_config.h"
#include "sim/registers.h"
#include "sim/memory.h"

namespace sim {

class Console;
class Keyboard;

// One file transfer the guest asked for (3Fh or 40h on a far buffer), for
// tests that count reads and writes.
struct DosCall {
    uint8_t function;
    uint16_t handle;
    uint16_t count;  // asked for
    DosAnswer answer;
};

// What the guest did with a file, as DOS saw it: for a runner that reports
// on the files a program used.
struct DosFileEvent {
    enum class Kind { opened, created, read, written };
    Kind kind;
    uint16_t handle;
    std::string_view name;   // opened, created: as the guest gave it
    uint64_t size = 0;       // opened: the file's length
    uint32_t position = 0;   // read, written: where in the file the bytes are
    std::string_view bytes;  // read, written: the bytes moved
};

class Dos {
public:
    static constexpr uint16_t handle_count = 20;
    static constexpr uint16_t first_file_handle = dos_standard_printer + 1;
    static constexpr size_t command_tail_max_chars = 126;
    // The most of a disk DOS sees: FAT16, 65,524 clusters of 32 KiB.
    static constexpr uint64_t disk_visible_max_bytes = uint64_t{65524} * 32768;

    Dos(Memory& memory, Arena& arena, Console& console, Keyboard& keyboard, const MachineConfig& config);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // File services on names as the guest gives them (bytes, Shift-JIS allowed).
    DosAnswer create(const std::string& name, uint16_t attributes = dos_attribute_archive);  // 3Ch
    DosAnswer open(const std::string& name, uint8_t mode);                                   // 3Dh
    DosAnswer close(uint16_t handle);                                                        // 3Eh
    DosAnswer read(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);      // 3Fh into guest memory
    DosAnswer write(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);     // 40h from guest memory
    DosAnswer read_bytes(uint16_t handle, std::string& out, uint16_t count);                 // 3Fh for near buffers
    DosAnswer write_bytes(uint16_t handle, std::string_view bytes);                          // 40h likewise
    // 42h: whence dos_seek_from_start, _current or _end; on success *position = the new position.
    DosAnswer seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position);
    void put_dollar_string(uint16_t segment, uint16_t offset);  // 09h from guest memory

    // 36h for the drive: its free and total space in DOS's units, as much
    // as DOS can see of a larger disk.
    struct DiskSpace {
        uint16_t sectors_per_cluster = 0;
        uint16_t free_clusters = 0;
        uint16_t bytes_per_sector = 0;
        uint16_t total_clusters = 0;
    };
    std::optional<DiskSpace> disk_space() const;  // nullopt: no drive

    // The PSP at psp_segment for a program whose block ends at
    // block_end_segment: INT 20h at 0, memory top at 2, the command tail at
    // 80h as COMMAND.COM builds it. Makes it the current PSP.
    void build_psp(uint16_t psp_segment, uint16_t block_end_segment, const std::vector<std::string>& args);
    uint16_t current_psp() const { return current_psp_; }

    const std::vector<DosCall>& calls() const { return calls_; }
    // Told of every file opened or created and of every byte read from or
    // written to one.
    std::function<void(const DosFileEvent&)> on_file;

    // Closes every file handle (what 4Ch does on the way out).
    void close_all_files();

    // Register-level INT 21h for a CPU emulator: AH selects the function.
    ServiceOutcome int21(Registers& regs);

    // What those calls cost DOS since the last take, in instructions: a
    // real DOS runs a loop of them for each byte it scans or moves, for
    // each memory control block it steps over, and searches a directory
    // for each folder of a path, where the CPU emulator counts the INT
    // alone. At the least one a byte, ten a block and a thousand a folder,
    // so that a guest asking for much work in few instructions meets its
    // instruction limit as soon as one doing the work itself would.
    static constexpr uint64_t work_per_byte = 1;
    static constexpr uint64_t work_per_path_component = 1'000;
    static constexpr uint64_t work_per_memory_block = 10;  // a step along the chain of memory control blocks
    uint64_t take_work() { return std::exchange(work_, 0) + arena_.take_blocks_read() * work_per_memory_block; }

private:
    enum class HandleKind { closed, console_in, console_out, console_err, aux, printer, nul, file };
    struct Handle {
        HandleKind kind = HandleKind::closed;
        int fd = -1;
        bool can_read = false;
        bool can_write = false;
        uint32_t position = 0;
    };
    Handle* handle_at(uint16_t handle);
    bool handle_free() const;  // a file handle is left
    DosAnswer take_handle(DriveFolder::Opened opened, bool can_read, bool can_write);
    DosAnswer write_file(Handle& h, std::string_view bytes);
    void release_space(uint64_t bytes);
    // What files may still grow by: --disk-free or the host's free space,
    // never more than the drive DOS sees can hold.
    uint64_t free_space() const;

    Memory& memory_;
    Arena& arena_;
    Console& console_;
    Keyboard& keyboard_;
    const MachineConfig& config_;
    DriveFolder drive_;
    std::array<Handle, handle_count> handles_{};
    std::optional<uint64_t> free_bytes_;
    uint16_t current_psp_ = 0;
    std::vector<DosCall> calls_;
    uint64_t work_ = 0;
};

}  // namespace sim
