// DOS file names resolved inside one host folder, the guest's drive.
//
// A name is taken as DOS takes it: Shift-JIS aware (a lead byte and a byte
// in the trail range are one character, so a trail byte 5Ch is not a
// separator, while a lead byte before `/` is a byte of its own), `\` or `/`
// between components, an optional "A:" (the only drive), each component
// packed into 8 + 3 characters with blanks as padding (what does not fit is
// dropped) and matched case-insensitively (ASCII letters only) against the
// folder's entries. NUL, CON, AUX and PRN, with any extension and in any
// folder, are the devices. The folder is opened once; every name is walked
// from that handle one directory at a time without following symbolic
// links, so nothing outside the folder is ever opened or created, whatever
// the name says and whatever happens to the folder's path meanwhile.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class DriveFolder {
public:
    // Opens `root` as the drive. An empty path is a machine without a
    // drive: every name is "path not found". Throws std::runtime_error
    // naming the folder when it cannot be opened as a directory.
    explicit DriveFolder(std::filesystem::path root);
    ~DriveFolder();
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;

    enum class Device { none, nul, con, aux, prn };
    struct Opened {
        int fd = -1;                   // owned by the caller when error == 0 (-1 for a device)
        uint16_t error = 0;            // DOS error code, 0 on success
        uint64_t size = 0;             // the file's length when opened
        uint64_t emptied_bytes = 0;    // create: the length the file had before it was emptied
        Device device = Device::none;  // the name is a device, not a file
    };
    enum class Access { read, write, read_write };

    // An existing regular file. One with more than one hard link is opened
    // for reading only: writing it would change a file elsewhere too.
    Opened open_existing(const std::string& dos_name, Access access) const;
    // Create or empty a file, open for reading and writing. read_only: the
    // new file gets the read-only attribute (it is still writable through
    // this handle, as on DOS). A file with more than one hard link is
    // never emptied.
    Opened create(const std::string& dos_name, bool read_only) const;

    // Where a name leads, for a runner that keeps its own files apart from
    // the guest's: the folder that holds the file, and the file's name in
    // it (the existing entry's, else the 8.3 name a create gives it).
    // nullopt when the name leads to no file: refused, a folder, a device.
    struct Place {
        dev_t folder_device = 0;
        ino_t folder_inode = 0;
        std::string name;
        bool exists = false;
        dev_t file_device = 0;  // when it exists
        ino_t file_inode = 0;
    };
    std::optional<Place> locate(const std::string& dos_name) const;

    // The host volume's space under the folder; nullopt without a drive.
    struct Space {
        uint64_t free_bytes = 0;
        uint64_t total_bytes = 0;
    };
    std::optional<Space> host_space() const;

    // Exposed for tests: the components of a name after the drive prefix,
    // Shift-JIS aware; error 3 when the drive is not A:.
    struct Split {
        uint16_t error = 0;
        std::vector<std::string> components;  // raw, "." and ".." kept
    };
    static Split split_name(const std::string& dos_name);
    // One component packed to 8.3 as DOS packs it: base and extension cut
    // (Shift-JIS characters kept whole), their padding blanks dropped.
    static std::string to_8_3(const std::string& component);
    // Case-insensitive DOS comparison (ASCII letters outside double-byte characters).
    static bool same_name(const std::string& a, const std::string& b);

private:
    struct Target;
    Target walk(const std::string& dos_name) const;

    std::filesystem::path root_;
    int root_fd_ = -1;
};

}  // namespace sim
