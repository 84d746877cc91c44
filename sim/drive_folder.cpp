#include "sim/drive_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/dos_codes.h"

namespace sim {

namespace {

constexpr size_t base_max_bytes = 8;
constexpr size_t extension_max_bytes = 3;
constexpr mode_t new_file_mode = 0644;
constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
// Bytes DOS refuses anywhere in a file name, besides control characters.
constexpr std::string_view invalid_name_bytes = "\"+,:;<=>[]|";
// Wildcards: refused too, but in the last component they only match nothing.
constexpr std::string_view wildcard_bytes = "*?";

struct DeviceName {
    const char* name;
    DriveFolder::Device device;
};
constexpr DeviceName device_names[] = {
    {"NUL", DriveFolder::Device::nul},
    {"CON", DriveFolder::Device::con},
    {"AUX", DriveFolder::Device::aux},
    {"PRN", DriveFolder::Device::prn},
};

bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail_byte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool is_separator(uint8_t b) { return b == '\\' || b == '/'; }
bool is_dot_name(const std::string& c) { return c == "." || c == ".."; }

// Length of the character at s[i]: 2 for a Shift-JIS double-byte character,
// a lead byte followed by a byte of the trail range.
size_t char_length(const std::string& s, size_t i) {
    return is_lead_byte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() && is_trail_byte(static_cast<uint8_t>(s[i + 1]))
               ? 2
               : 1;
}

std::string upper(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = char_length(s, i);
        if (n == 1 && s[i] >= 'a' && s[i] <= 'z') {
            out += static_cast<char>(s[i] - 'a' + 'A');
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    return out;
}

// Blanks are padding at the end of a base or an extension.
std::string without_padding(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Copies whole characters of `part` while they fit in max_bytes.
std::string cut(const std::string& part, size_t max_bytes) {
    std::string out;
    for (size_t i = 0; i < part.size();) {
        size_t n = char_length(part, i);
        if (out.size() + n > max_bytes) break;
        out.append(part, i, n);
        i += n;
    }
    return out;
}

// The error DOS answers for a component it refuses, 0 for a name. `last`:
// the component names the file itself, not a directory on the way.
uint16_t component_error(const std::string& c, bool last) {
    const uint16_t not_there = last ? dos_error_file_not_found : dos_error_path_not_found;
    if (c.empty()) return dos_error_path_not_found;  // two separators in a row, or one at the end
    size_t dots = 0;
    bool wildcard = false;
    for (size_t i = 0; i < c.size();) {
        size_t n = char_length(c, i);
        uint8_t b = static_cast<uint8_t>(c[i]);
        if (n == 1) {
            if (b < 0x20 || invalid_name_bytes.find(static_cast<char>(b)) != std::string_view::npos)
                return dos_error_path_not_found;
            if (wildcard_bytes.find(static_cast<char>(b)) != std::string_view::npos) wildcard = true;
            if (b == '.') ++dots;
        }
        i += n;
    }
    if (wildcard || dots > 1) return not_there;
    std::string packed = DriveFolder::to_8_3(c);
    if (packed.empty() || packed[0] == '.') return not_there;  // no base: only blanks before the dot
    return 0;
}

DriveFolder::Device device_named(const std::string& packed) {
    std::string base = upper(packed.substr(0, packed.find('.')));
    for (const DeviceName& d : device_names) {
        if (base == d.name) return d.device;
    }
    return DriveFolder::Device::none;
}

// Every name handed to the kernel is one component of the folder: never a
// path (no '/'), never cut short (no NUL), never a way up or nowhere.
bool is_one_component(const std::string& name) {
    return !name.empty() && !is_dot_name(name) && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

int open_in(int dir, const std::string& name, int flags, mode_t mode = 0) {
    if (!is_one_component(name)) {
        errno = EINVAL;
        return -1;
    }
    return ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

bool stat_in(int dir, const std::string& name, struct stat* st) {
    return is_one_component(name) && ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool ok() const { return fd_ >= 0; }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// A handle of its own on directory `dir` (its own listing position).
Fd reopen_directory(int dir) { return Fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

// The entry of `dir` whose name is `dos_name` to DOS: the exact spelling if
// there is one, else the first case-insensitive match in byte order.
std::string find_entry(int dir, const std::string& dos_name) {
    Fd fd = reopen_directory(dir);
    if (!fd.ok()) return {};
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) return {};
    fd.release();
    std::vector<std::string> matches;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (is_dot_name(name)) continue;
        if (name == dos_name) {
            ::closedir(listing);
            return name;
        }
        if (DriveFolder::same_name(name, dos_name)) matches.push_back(name);
    }
    ::closedir(listing);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

bool writable(const struct stat& st) { return (st.st_mode & write_bits) != 0; }
bool one_link(const struct stat& st) { return st.st_nlink == 1; }

}  // namespace

struct DriveFolder::Target {
    uint16_t error = 0;
    Fd dir;                     // the directory that holds the target
    std::string name;           // the target's name as DOS has it (8.3)
    std::string host_name;      // the existing entry it names; empty: none
    bool is_directory = false;  // the name ends at a directory ("\", ".", "..")
    Device device = Device::none;
};

DriveFolder::DriveFolder(std::filesystem::path root) : root_(std::move(root)) {
    if (root_.empty()) return;
    root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd_ < 0)
        throw std::runtime_error("the drive folder " + root_.string() + " cannot be opened: " + strerror(errno));
}

DriveFolder::~DriveFolder() {
    if (root_fd_ >= 0) ::close(root_fd_);
}

std::optional<DriveFolder::Space> DriveFolder::host_space() const {
    struct statvfs vfs {};
    if (root_fd_ < 0 || ::fstatvfs(root_fd_, &vfs) != 0) return std::nullopt;
    return Space{static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                 static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize};
}

DriveFolder::Split DriveFolder::split_name(const std::string& dos_name) {
    Split split;
    size_t i = 0;
    if (dos_name.size() >= 2 && dos_name[1] == ':') {
        char drive = upper(dos_name.substr(0, 1))[0];
        if (drive != 'A') {
            split.error = dos_error_path_not_found;
            return split;
        }
        i = 2;
    }
    std::string current;
    while (i < dos_name.size()) {
        size_t n = char_length(dos_name, i);
        if (n == 1 && is_separator(static_cast<uint8_t>(dos_name[i]))) {
            split.components.push_back(current);
            current.clear();
        } else {
            current.append(dos_name, i, n);
        }
        i += n;
    }
    split.components.push_back(current);
    return split;
}

std::string DriveFolder::to_8_3(const std::string& component) {
    std::string trimmed = without_padding(component);
    if (is_dot_name(trimmed)) return trimmed;
    size_t dot = std::string::npos;
    for (size_t i = 0; i < component.size(); i += char_length(component, i)) {
        if (component[i] == '.') {
            dot = i;
            break;
        }
    }
    std::string base = without_padding(cut(component.substr(0, dot), base_max_bytes));
    if (dot == std::string::npos) return base;
    std::string extension = without_padding(cut(component.substr(dot + 1), extension_max_bytes));
    return extension.empty() ? base : base + "." + extension;
}

bool DriveFolder::same_name(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

DriveFolder::Target DriveFolder::walk(const std::string& dos_name) const {
    Target target;
    Split split = split_name(dos_name);
    if (split.error) {
        target.error = split.error;
        return target;
    }
    std::vector<std::string>& parts = split.components;
    if (parts.size() == 1 && parts[0].empty()) {
        target.error = dos_error_file_not_found;
        return target;
    }
    // A leading separator names the root, where the walk starts anyway.
    if (parts.size() > 1 && parts[0].empty()) parts.erase(parts.begin());

    std::vector<Fd> dirs;
    if (root_fd_ >= 0) dirs.push_back(reopen_directory(root_fd_));
    if (dirs.empty() || !dirs.back().ok()) {
        target.error = dos_error_path_not_found;
        return target;
    }
    auto fail = [&target](uint16_t error) {
        target.error = error;
        return std::move(target);
    };
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        bool last = k + 1 == parts.size();
        std::string dot_name = without_padding(part);
        if (dot_name == ".") {
            target.is_directory = last;
            continue;
        }
        if (dot_name == "..") {
            if (dirs.size() == 1) return fail(dos_error_path_not_found);  // above the drive's root
            dirs.pop_back();
            target.is_directory = last;
            continue;
        }
        if (uint16_t refused = component_error(part, last)) return fail(refused);
        std::string name = to_8_3(part);
        if (last) {
            target.name = name;
            target.device = device_named(name);
            if (target.device == Device::none) target.host_name = find_entry(dirs.back().get(), name);
            break;
        }
        std::string host = find_entry(dirs.back().get(), name);
        if (host.empty()) return fail(dos_error_path_not_found);
        // O_NOFOLLOW: a symbolic link is never a way into another directory.
        Fd next(open_in(dirs.back().get(), host, O_RDONLY | O_DIRECTORY));
        if (!next.ok()) return fail(dos_error_path_not_found);
        dirs.push_back(std::move(next));
    }
    target.dir = std::move(dirs.back());
    return target;
}

std::optional<DriveFolder::Place> DriveFolder::locate(const std::string& dos_name) const {
    const Target target = walk(dos_name);
    struct stat st {};
    if (target.error || target.is_directory || target.device != Device::none || ::fstat(target.dir.get(), &st) != 0)
        return std::nullopt;
    Place place{st.st_dev, st.st_ino, target.name, false, 0, 0};
    if (!target.host_name.empty() && stat_in(target.dir.get(), target.host_name, &st)) {
        place = Place{place.folder_device, place.folder_inode, target.host_name, true, st.st_dev, st.st_ino};
    }
    return place;
}

DriveFolder::Opened DriveFolder::open_existing(const std::string& dos_name, Access access) const {
    Opened opened;
    Target target = walk(dos_name);
    if (target.error) {
        opened.error = target.error;
        return opened;
    }
    if (target.is_directory) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    if (target.device != Device::none) {
        opened.device = target.device;
        return opened;
    }
    if (target.host_name.empty()) {
        opened.error = dos_error_file_not_found;
        return opened;
    }
    struct stat st {};
    if (!stat_in(target.dir.get(), target.host_name, &st) || S_ISLNK(st.st_mode)) {
        opened.error = dos_error_file_not_found;  // a link is not followed: nothing is there for DOS
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    // Mode bits, not the kernel's answer: the simulator may run as root.
    // A second name of the file may lie outside the folder: such a file is
    // not even opened for writing.
    if (access != Access::read && (!writable(st) || !one_link(st))) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    int flags = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
    Fd fd(open_in(target.dir.get(), target.host_name, flags | O_NONBLOCK));
    if (!fd.ok()) {
        opened.error = errno == ELOOP || errno == ENOENT ? dos_error_file_not_found : dos_error_access_denied;
        return opened;
    }
    // The file as opened, whatever was at the name a moment before.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (access != Access::read && (!writable(st) || !one_link(st)))) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    opened.size = static_cast<uint64_t>(st.st_size);
    opened.fd = fd.release();
    return opened;
}

DriveFolder::Opened DriveFolder::create(const std::string& dos_name, bool read_only) const {
    Opened opened;
    Target target = walk(dos_name);
    if (target.error) {
        opened.error = target.error;
        return opened;
    }
    if (target.is_directory) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    if (target.device != Device::none) {
        opened.device = target.device;
        return opened;
    }
    // An existing file is emptied only when it is a plain file of this
    // folder alone: no link, no directory, not read-only, one hard link.
    auto emptiable = [](const struct stat& st) { return S_ISREG(st.st_mode) && writable(st) && one_link(st); };
    Fd fd;
    struct stat st {};
    if (!target.host_name.empty()) {
        if (!stat_in(target.dir.get(), target.host_name, &st) || !emptiable(st)) {
            opened.error = dos_error_access_denied;
            return opened;
        }
        fd = Fd(open_in(target.dir.get(), target.host_name, O_RDWR | O_NONBLOCK));
        if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !emptiable(st) || ::ftruncate(fd.get(), 0) != 0) {
            opened.error = dos_error_access_denied;
            return opened;
        }
        opened.emptied_bytes = static_cast<uint64_t>(st.st_size);
    } else {
        fd = Fd(open_in(target.dir.get(), target.name, O_RDWR | O_CREAT | O_EXCL, new_file_mode));
        if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            opened.error = dos_error_access_denied;
            return opened;
        }
    }
    if (read_only) ::fchmod(fd.get(), st.st_mode & ~write_bits);
    opened.fd = fd.release();
    return opened;
}

}  // namespace sim
