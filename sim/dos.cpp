#include "sim/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sim/console.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"

namespace sim {

namespace {

constexpr uint8_t open_access_mask = 0x07;
constexpr uint16_t attribute_read_only = 0x01;
constexpr uint16_t attribute_volume_or_directory = 0x18;
constexpr uint32_t dollar_scan_max_bytes = 0x10000;  // one segment

// FAT keeps a file's length in 32 bits.
constexpr uint64_t fat_file_max_bytes = 0xFFFFFFFFu;
// The drive as DOS sees a hard disk partition: FAT16 with its largest
// clusters, so at most this much of a larger host disk is visible.
constexpr uint16_t disk_bytes_per_sector = 512;
constexpr uint16_t disk_sectors_per_cluster = 64;
constexpr uint64_t disk_cluster_bytes = uint64_t{disk_bytes_per_sector} * disk_sectors_per_cluster;
constexpr uint64_t fat16_clusters_max = 65524;
static_assert(Dos::disk_visible_max_bytes == fat16_clusters_max * disk_cluster_bytes);

// The two instructions the PSP holds.
constexpr uint8_t opcode_int = 0xCD;
constexpr uint8_t opcode_retf = 0xCB;

// PSP layout.
constexpr uint16_t psp_int20 = 0x00;
constexpr uint16_t psp_memory_top = 0x02;
constexpr uint16_t psp_handle_table = 0x18;
constexpr uint16_t psp_handle_table_size = 0x32;
constexpr uint16_t psp_handle_table_pointer = 0x34;
constexpr uint16_t psp_dos_call = 0x50;
constexpr uint16_t psp_fcb1 = 0x5C;
constexpr uint16_t psp_fcb2 = 0x6C;
constexpr uint16_t psp_fcb_name_bytes = 11;
constexpr uint16_t psp_tail_length = 0x80;
constexpr uint16_t psp_tail = 0x81;
constexpr uint8_t handle_table_unused = 0xFF;
// What DOS puts in the handle table of a program started from COMMAND.COM:
// CON on 0-2, AUX on 3, PRN on 4.
constexpr uint8_t standard_handle_files[Dos::first_file_handle] = {1, 1, 1, 0, 2};

}  // namespace

Dos::Dos(Memory& memory, Arena& arena, Console& console, Keyboard& keyboard, const MachineConfig& config)
    : memory_(memory),
      arena_(arena),
      console_(console),
      keyboard_(keyboard),
      config_(config),
      drive_(config.drive),
      free_bytes_(config.disk_free_bytes) {
    // CON is readable and writable on all three of its handles.
    handles_[dos_standard_input] = Handle{HandleKind::console_in, -1, true, true, 0};
    handles_[dos_standard_output] = Handle{HandleKind::console_out, -1, true, true, 0};
    handles_[dos_standard_error] = Handle{HandleKind::console_err, -1, true, true, 0};
    handles_[dos_standard_auxiliary] = Handle{HandleKind::aux, -1, true, true, 0};
    handles_[dos_standard_printer] = Handle{HandleKind::printer, -1, false, true, 0};
}

Dos::~Dos() { close_all_files(); }

Dos::Handle* Dos::handle_at(uint16_t handle) {
    if (handle >= handle_count || handles_[handle].kind == HandleKind::closed) return nullptr;
    return &handles_[handle];
}

DosAnswer Dos::take_handle(DriveFolder::Opened opened, bool can_read, bool can_write) {
    if (opened.error) return DosAnswer{true, opened.error};
    HandleKind kind = HandleKind::file;
    switch (opened.device) {
    case DriveFolder::Device::nul: kind = HandleKind::nul; break;
    case DriveFolder::Device::con: kind = HandleKind::console_out; break;
    case DriveFolder::Device::aux: kind = HandleKind::aux; break;
    case DriveFolder::Device::prn: kind = HandleKind::printer; break;
    case DriveFolder::Device::none: break;
    }
    for (uint16_t h = first_file_handle; h < handle_count; ++h) {
        if (handles_[h].kind == HandleKind::closed) {
            handles_[h] = Handle{kind, opened.fd, can_read, can_write, 0};
            return DosAnswer{false, h};
        }
    }
    if (opened.fd >= 0) ::close(opened.fd);
    return DosAnswer{true, dos_error_too_many_open_files};
}

bool Dos::handle_free() const {
    return std::any_of(handles_.begin() + first_file_handle, handles_.end(),
                       [](const Handle& h) { return h.kind == HandleKind::closed; });
}

DosAnswer Dos::create(const std::string& name, uint16_t attributes) {
    if (attributes & attribute_volume_or_directory) return DosAnswer{true, dos_error_access_denied};
    // DOS finds a free handle before it touches the disk.
    if (!handle_free()) return DosAnswer{true, dos_error_too_many_open_files};
    DriveFolder::Opened opened = drive_.create(name, (attributes & attribute_read_only) != 0);
    if (!opened.error) release_space(opened.emptied_bytes);
    const DosAnswer answer = take_handle(opened, true, true);
    if (!answer.failed && on_file) on_file({DosFileEvent::Kind::created, answer.value, name, 0, 0, {}});
    return answer;
}

DosAnswer Dos::open(const std::string& name, uint8_t mode) {
    uint8_t access = mode & open_access_mask;
    if (access > dos_access_read_write) return DosAnswer{true, dos_error_invalid_access};
    if (!handle_free()) return DosAnswer{true, dos_error_too_many_open_files};
    DriveFolder::Access how = access == dos_access_read_only    ? DriveFolder::Access::read
                              : access == dos_access_write_only ? DriveFolder::Access::write
                                                                : DriveFolder::Access::read_write;
    const DriveFolder::Opened opened = drive_.open_existing(name, how);
    const DosAnswer answer = take_handle(opened, access != dos_access_write_only, access != dos_access_read_only);
    if (!answer.failed && on_file) on_file({DosFileEvent::Kind::opened, answer.value, name, opened.size, 0, {}});
    return answer;
}

DosAnswer Dos::close(uint16_t handle) {
    Handle* h = handle_at(handle);
    if (!h) return DosAnswer{true, dos_error_invalid_handle};
    if (h->fd >= 0) ::close(h->fd);
    *h = Handle{};
    return DosAnswer{false, 0};
}

void Dos::close_all_files() {
    for (uint16_t h = first_file_handle; h < handle_count; ++h) {
        if (handles_[h].kind != HandleKind::closed) close(h);
    }
}

DosAnswer Dos::read_bytes(uint16_t handle, std::string& out, uint16_t count) {
    out.clear();
    Handle* h = handle_at(handle);
    if (!h) return DosAnswer{true, dos_error_invalid_handle};
    if (!h->can_read) return DosAnswer{true, dos_error_access_denied};
    switch (h->kind) {
    case HandleKind::console_in:
    case HandleKind::console_out:
    case HandleKind::console_err:
        // Cooked console: one line at most, its LF included; nothing at the end of input.
        while (out.size() < count) {
            int byte = console_.read_input_byte();
            if (byte < 0) break;
            out += static_cast<char>(byte);
            if (byte == '\n') break;
        }
        break;
    case HandleKind::file: {
        out.resize(count);
        ssize_t got = ::pread(h->fd, out.data(), count, static_cast<off_t>(h->position));
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (on_file) on_file({DosFileEvent::Kind::read, handle, {}, 0, h->position, out});
        h->position += static_cast<uint32_t>(out.size());
        break;
    }
    default: break;  // AUX and NUL: nothing arrives
    }
    return DosAnswer{false, static_cast<uint16_t>(out.size())};
}

DosAnswer Dos::write_bytes(uint16_t handle, std::string_view bytes) {
    Handle* h = handle_at(handle);
    if (!h) return DosAnswer{true, dos_error_invalid_handle};
    if (!h->can_write) return DosAnswer{true, dos_error_access_denied};
    switch (h->kind) {
    case HandleKind::console_in:
    case HandleKind::console_out: console_.write(Channel::out, bytes); break;
    case HandleKind::console_err: console_.write(Channel::err, bytes); break;
    case HandleKind::file: {
        const uint32_t position = h->position;
        const DosAnswer answer = write_file(*h, bytes);
        if (!answer.failed && on_file)
            on_file({DosFileEvent::Kind::written, handle, {}, 0, position, bytes.substr(0, answer.value)});
        return answer;
    }
    default: break;  // AUX, PRN and NUL take everything
    }
    return DosAnswer{false, static_cast<uint16_t>(bytes.size())};
}

void Dos::release_space(uint64_t bytes) {
    if (free_bytes_) *free_bytes_ += bytes;
}

uint64_t Dos::free_space() const {
    uint64_t free = 0;
    if (free_bytes_) {
        free = *free_bytes_;
    } else if (std::optional<DriveFolder::Space> host = drive_.host_space()) {
        free = host->free_bytes;
    }
    return std::min(free, disk_visible_max_bytes);
}

std::optional<Dos::DiskSpace> Dos::disk_space() const {
    std::optional<DriveFolder::Space> host = drive_.host_space();
    if (!host) return std::nullopt;
    uint64_t free_clusters = free_space() / disk_cluster_bytes;
    uint64_t total_clusters =
        std::max(std::min(host->total_bytes, disk_visible_max_bytes) / disk_cluster_bytes, free_clusters);
    return DiskSpace{disk_sectors_per_cluster, static_cast<uint16_t>(free_clusters), disk_bytes_per_sector,
                     static_cast<uint16_t>(total_clusters)};
}

DosAnswer Dos::write_file(Handle& h, std::string_view bytes) {
    struct stat st {};
    if (::fstat(h.fd, &st) != 0) return DosAnswer{true, dos_error_access_denied};
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t position = h.position;
    // A full disk takes what fits: the file may grow by the free space only
    // (DOS gives clusters to every byte up to the end, a gap included), and
    // never past FAT's largest file.
    uint64_t end_max = std::min(size + free_space(), fat_file_max_bytes);
    if (bytes.empty()) {
        // A write of 0 bytes sets the file's length to the position.
        if (position > size && position > end_max) return DosAnswer{false, 0};
        if (::ftruncate(h.fd, static_cast<off_t>(position)) != 0) return DosAnswer{true, dos_error_access_denied};
        if (position > size && free_bytes_) *free_bytes_ -= position - size;
        if (position < size) release_space(size - position);
        return DosAnswer{false, 0};
    }
    uint64_t count = position >= end_max ? 0 : std::min<uint64_t>(bytes.size(), end_max - position);
    uint64_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(h.fd, bytes.data() + done, count - done, static_cast<off_t>(position + done));
        if (put <= 0) break;
        done += static_cast<uint64_t>(put);
    }
    // Only bytes written grow the file: a write that stored nothing leaves
    // its length, and the free space, as they were.
    uint64_t end = position + done;
    if (done > 0 && free_bytes_ && end > size) *free_bytes_ -= end - size;
    h.position = static_cast<uint32_t>(end);
    return DosAnswer{false, static_cast<uint16_t>(done)};
}

DosAnswer Dos::read(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    std::string bytes;
    DosAnswer answer = read_bytes(handle, bytes, count);
    for (size_t i = 0; i < bytes.size(); ++i) {
        memory_.far_write8(segment, offset, static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    }
    calls_.push_back(DosCall{dos_read_file_or_device, handle, count, answer});
    return answer;
}

DosAnswer Dos::write(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    std::string bytes(count, '\0');
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(memory_.far_read8(segment, offset, i));
    DosAnswer answer = write_bytes(handle, bytes);
    calls_.push_back(DosCall{dos_write_file_or_device, handle, count, answer});
    return answer;
}

DosAnswer Dos::seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position) {
    Handle* h = handle_at(handle);
    if (!h) return DosAnswer{true, dos_error_invalid_handle};
    if (whence > dos_seek_from_end) return DosAnswer{true, dos_error_invalid_function};
    if (h->kind != HandleKind::file) {
        // Devices have no position.
        if (position) *position = 0;
        return DosAnswer{false, 0};
    }
    int64_t base = 0;
    if (whence == dos_seek_from_current) base = h->position;
    if (whence == dos_seek_from_end) {
        struct stat st {};
        if (::fstat(h->fd, &st) != 0) return DosAnswer{true, dos_error_invalid_handle};
        base = st.st_size;
    }
    // DOS keeps the pointer as 32 bits and does not check it here.
    h->position = static_cast<uint32_t>(base + offset);
    if (position) *position = h->position;
    return DosAnswer{false, static_cast<uint16_t>(h->position)};
}

void Dos::put_dollar_string(uint16_t segment, uint16_t offset) {
    std::string text;
    for (uint32_t i = 0; i < dollar_scan_max_bytes; ++i) {
        char c = static_cast<char>(memory_.far_read8(segment, offset, i));
        if (c == '$') break;
        text += c;
    }
    work_ += std::min<uint64_t>(text.size() + 1, dollar_scan_max_bytes) * work_per_byte;  // the '$' too
    console_.write(Channel::out, text);
}

void Dos::build_psp(uint16_t psp_segment, uint16_t block_end_segment, const std::vector<std::string>& args) {
    auto put8 = [&](uint16_t at, uint8_t v) { memory_.write8(Memory::linear(psp_segment, at), v); };
    auto put16 = [&](uint16_t at, uint16_t v) { memory_.write16(Memory::linear(psp_segment, at), v); };
    for (uint16_t at = 0; at < dos_psp_bytes; ++at) put8(at, 0);

    put8(psp_int20, opcode_int);
    put8(psp_int20 + 1, dos_vector_terminate);
    put16(psp_memory_top, block_end_segment);
    for (uint16_t h = 0; h < handle_count; ++h) {
        put8(psp_handle_table + h, h < first_file_handle ? standard_handle_files[h] : handle_table_unused);
    }
    put16(psp_handle_table_size, handle_count);
    put16(psp_handle_table_pointer, psp_handle_table);
    put16(psp_handle_table_pointer + 2, psp_segment);
    put8(psp_dos_call, opcode_int);  // INT 21h; RETF
    put8(psp_dos_call + 1, dos_vector_services);
    put8(psp_dos_call + 2, opcode_retf);
    for (uint16_t i = 0; i < psp_fcb_name_bytes; ++i) {
        put8(psp_fcb1 + 1 + i, ' ');
        put8(psp_fcb2 + 1 + i, ' ');
    }

    // The command tail as COMMAND.COM leaves it: a blank, then the
    // arguments one blank apart, at most 126 characters, then CR.
    std::string tail;
    for (const std::string& arg : args) tail += " " + arg;
    if (tail.size() > command_tail_max_chars) tail.resize(command_tail_max_chars);
    put8(psp_tail_length, static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) put8(static_cast<uint16_t>(psp_tail + i), static_cast<uint8_t>(tail[i]));
    put8(static_cast<uint16_t>(psp_tail + tail.size()), '\r');
    current_psp_ = psp_segment;
}

}  // namespace sim
