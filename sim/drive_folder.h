// DOS file names resolved inside one host folder, the guest's drive.
//
// A name is taken as DOS takes it: Shift-JIS aware (a trail byte 5Ch is not
// a separator), `\` or `/` between components, an optional "A:" (the only
// drive), each component cut to 8.3 and matched case-insensitively (ASCII
// letters only) against the folder's entries. The walk opens one directory
// at a time without following symbolic links, so nothing outside the folder
// is ever opened or created, whatever the name says.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

class DriveFolder {
public:
    explicit DriveFolder(std::filesystem::path root);

    struct Opened {
        int fd = -1;         // owned by the caller when error == 0
        uint16_t error = 0;  // DOS error code, 0 on success
        uint64_t size = 0;   // the file's length when opened
        uint64_t emptied_bytes = 0;  // create: the length the file had before it was emptied
    };
    enum class Access { read, write, read_write };

    // An existing regular file.
    Opened open_existing(const std::string& dos_name, Access access) const;
    // Create or empty a file, open for reading and writing. read_only: the
    // new file gets the read-only attribute (it is still writable through
    // this handle, as on DOS).
    Opened create(const std::string& dos_name, bool read_only) const;

    // Exposed for tests: the components of a name after the drive prefix,
    // Shift-JIS aware; error 3 when the drive is not A:.
    struct Split {
        uint16_t error = 0;
        std::vector<std::string> components;  // raw, "." and ".." kept
    };
    static Split split_name(const std::string& dos_name);
    // One component cut to 8.3 (Shift-JIS characters kept whole).
    static std::string to_8_3(const std::string& component);
    // Case-insensitive DOS comparison (ASCII letters outside double-byte characters).
    static bool same_name(const std::string& a, const std::string& b);

private:
    struct Target;
    Target walk(const std::string& dos_name) const;

    std::filesystem::path root_;
};

}  // namespace sim
