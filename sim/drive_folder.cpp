#include "sim/drive_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace sim {

namespace {

constexpr size_t base_max_bytes = 8;
constexpr size_t extension_max_bytes = 3;
constexpr mode_t new_file_mode = 0644;
constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
// Bytes DOS refuses in a file name, besides control characters.
constexpr std::string_view invalid_name_bytes = "\"*+,:;<=>?[]| ";

bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_separator(uint8_t b) { return b == '\\' || b == '/'; }
bool is_dot_name(const std::string& c) { return c == "." || c == ".."; }

// Length of the character at s[i]: 2 for a Shift-JIS double-byte character.
size_t char_length(const std::string& s, size_t i) {
    return is_lead_byte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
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

// A name component DOS accepts: no refused bytes, at most one dot, a base.
bool valid_component(const std::string& c) {
    if (c.empty()) return false;
    size_t dots = 0;
    for (size_t i = 0; i < c.size();) {
        size_t n = char_length(c, i);
        uint8_t b = static_cast<uint8_t>(c[i]);
        if (n == 1) {
            if (b < 0x20 || invalid_name_bytes.find(static_cast<char>(b)) != std::string_view::npos) return false;
            if (b == '.') ++dots;
        }
        i += n;
    }
    return dots <= 1 && c[0] != '.';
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

// The entry of `dir` whose name is `dos_name` to DOS: the exact spelling if
// there is one, else the first case-insensitive match in byte order.
std::string find_entry(int dir, const std::string& dos_name) {
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return {};
    }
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

}  // namespace

struct DriveFolder::Target {
    uint16_t error = 0;
    Fd dir;                 // the directory that holds the target
    std::string name;       // the target's name as DOS has it (8.3)
    std::string host_name;  // the existing entry it names; empty: none
    bool is_directory = false;  // the name ends at a directory ("\", ".", "..")
};

DriveFolder::DriveFolder(std::filesystem::path root) : root_(std::move(root)) {}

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
    if (is_dot_name(component)) return component;
    size_t dot = std::string::npos;
    for (size_t i = 0; i < component.size(); i += char_length(component, i)) {
        if (component[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot == std::string::npos) return cut(component, base_max_bytes);
    std::string base = cut(component.substr(0, dot), base_max_bytes);
    std::string extension = cut(component.substr(dot + 1), extension_max_bytes);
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
    dirs.emplace_back(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_.empty() || !dirs.back().ok()) {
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
        if (part == ".") {
            target.is_directory = last;
            continue;
        }
        if (part == "..") {
            if (dirs.size() == 1) return fail(dos_error_path_not_found);  // above the drive's root
            dirs.pop_back();
            target.is_directory = last;
            continue;
        }
        if (!valid_component(part)) {
            bool trailing_separator = last && part.empty();
            return fail(last && !trailing_separator ? dos_error_file_not_found : dos_error_path_not_found);
        }
        std::string name = to_8_3(part);
        std::string host = find_entry(dirs.back().get(), name);
        if (last) {
            target.name = name;
            target.host_name = host;
            break;
        }
        if (host.empty()) return fail(dos_error_path_not_found);
        // O_NOFOLLOW: a symbolic link is never a way into another directory.
        Fd next(::openat(dirs.back().get(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) return fail(dos_error_path_not_found);
        dirs.push_back(std::move(next));
    }
    target.dir = std::move(dirs.back());
    return target;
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
    if (target.host_name.empty()) {
        opened.error = dos_error_file_not_found;
        return opened;
    }
    struct stat st {};
    if (::fstatat(target.dir.get(), target.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
        opened.error = dos_error_file_not_found;  // a link is not followed: nothing is there for DOS
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    // Mode bits, not the kernel's answer: the simulator may run as root.
    if (access != Access::read && (st.st_mode & write_bits) == 0) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    int flags = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
    Fd fd(::openat(target.dir.get(), target.host_name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) {
        opened.error = errno == ELOOP || errno == ENOENT ? dos_error_file_not_found : dos_error_access_denied;
        return opened;
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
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
    Fd fd;
    if (!target.host_name.empty()) {
        struct stat st {};
        if (::fstatat(target.dir.get(), target.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || (st.st_mode & write_bits) == 0) {
            opened.error = dos_error_access_denied;  // a directory, a link, a read-only file
            return opened;
        }
        opened.emptied_bytes = static_cast<uint64_t>(st.st_size);
        fd = Fd(::openat(target.dir.get(), target.host_name.c_str(),
                         O_RDWR | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    } else {
        fd = Fd(::openat(target.dir.get(), target.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         new_file_mode));
    }
    if (!fd.ok()) {
        opened.error = dos_error_access_denied;
        opened.emptied_bytes = 0;
        return opened;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        opened.error = dos_error_access_denied;
        return opened;
    }
    if (read_only) ::fchmod(fd.get(), st.st_mode & ~write_bits);
    opened.fd = fd.release();
    return opened;
}

}  // namespace sim
