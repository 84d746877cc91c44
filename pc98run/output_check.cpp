#include "pc98run/output_check.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "pc98run/errors.h"
#include "sim/dos.h"
#include "sim/drive_folder.h"

namespace pc98run {

namespace {

namespace fs = std::filesystem;

constexpr mode_t new_file_mode = 0666;  // less the umask, as any created file

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Where an output's bytes go: the file itself when it is there (through
// any symbolic link), else the folder it will be made in and its name.
struct OutputPlace {
    std::optional<FileId> file;
    std::optional<FileId> folder;
    std::string name;
    fs::path real;  // its path with every link resolved; empty: unknown
};

OutputPlace place_of(const fs::path& output) {
    OutputPlace place;
    std::error_code ec;
    place.file = file_id(output);
    if (place.file) {
        place.real = fs::canonical(output, ec);
        if (ec) place.real.clear();
    } else {
        const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
        const fs::path real_folder = fs::canonical(folder, ec);
        if (!ec) place.real = real_folder / output.filename();
    }
    if (!place.real.empty()) {
        place.folder = file_id(place.real.parent_path());
        place.name = place.real.filename().string();
    }
    return place;
}

// An input, and how the refusal names it.
struct Input {
    std::string said;
    std::optional<FileId> file;
    std::optional<sim::DriveFolder::Place> in_drive;  // a file the program's argument names
};

bool same_file(const OutputPlace& out, const Input& in) {
    if (out.file && in.file && *out.file == *in.file) return true;
    if (!in.in_drive || !out.folder) return false;
    const sim::DriveFolder::Place& p = *in.in_drive;
    // The program creates it, or opens it by DOS's matching, which ignores case.
    return *out.folder == FileId{p.folder_device, p.folder_inode} &&
           (out.name == p.name || sim::DriveFolder::same_name(out.name, p.name));
}

// The names the program's command line gives: each argument, and the
// whole command tail after its blanks, as far as the PSP holds it, which
// the nine programs take as one name.
std::vector<std::string> argument_names(const std::vector<std::string>& args) {
    std::vector<std::string> names = args;
    std::string tail;
    for (const std::string& arg : args) tail += " " + arg;
    if (tail.size() > sim::Dos::command_tail_max_chars) tail.resize(sim::Dos::command_tail_max_chars);
    tail.erase(0, tail.find_first_not_of(' '));
    if (!tail.empty() && (args.size() != 1 || tail != args[0])) names.push_back(tail);
    return names;
}

std::vector<Input> inputs_of(const RunOptions& options, const sim::DriveFolder& drive) {
    std::vector<Input> inputs;
    inputs.push_back({"the program " + options.program.string(), file_id(options.program), std::nullopt});
    for (const NamedPath& input : input_paths(options))
        inputs.push_back({std::string(input.option) + " " + input.path.string(), file_id(input.path), std::nullopt});
    // Keys and line input may come from a file on standard input.
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        inputs.push_back({"the standard input", FileId{st.st_dev, st.st_ino}, std::nullopt});
    for (const std::string& name : argument_names(options.args)) {
        std::optional<sim::DriveFolder::Place> place = drive.locate(name);
        if (!place) continue;
        std::optional<FileId> file;
        if (place->exists) file = FileId{place->file_device, place->file_inode};
        inputs.push_back({"the program's argument " + name, file, std::move(place)});
    }
    return inputs;
}

// The DOS name by which the program reaches `real` in the drive folder,
// or "" when no DOS name does: it lies outside, or a step of its path is
// an entry DOS cannot match (DOS compares its 8.3 form with whole names).
std::string dos_name_of(const fs::path& real, const fs::path& drive_real) {
    if (real.empty() || drive_real.empty()) return "";
    const fs::path relative = real.lexically_relative(drive_real);
    if (relative.empty() || *relative.begin() == "..") return "";
    std::string name = "A:";
    for (const fs::path& step : relative) {
        const std::string entry = step.string();
        if (entry == "." || !sim::DriveFolder::same_name(entry, sim::DriveFolder::to_8_3(entry))) return "";
        name += "\\" + entry;
    }
    return name;
}

SetupError refused(const std::string& line) { return SetupError(usage_exit_code, line); }

// Refuses an output that is an input, or that the guest can reach.
void check_apart_from_inputs(const RunOptions& options) {
    const fs::path drive_path = options.drive.empty() ? fs::path(".") : options.drive;
    const sim::DriveFolder drive(drive_path);
    const std::vector<Input> inputs = inputs_of(options, drive);
    std::error_code ec;
    const fs::path drive_real = fs::canonical(drive_path, ec);
    for (const NamedPath& output : output_paths(options)) {
        const std::string said = std::string(output.option) + " " + output.path.string();
        const OutputPlace place = place_of(output.path);
        for (const Input& input : inputs) {
            if (same_file(place, input))
                throw refused(said + " and " + input.said +
                              " name the same file: an output may not overwrite an input");
        }
        if (const std::string dos_name = dos_name_of(place.real, drive_real); !dos_name.empty())
            throw refused(said + " is in the drive folder, where the program can open it as " + dos_name +
                          ": put it elsewhere, or give it a name longer than 8.3 that DOS cannot reach");
    }
}

struct Opened {
    int fd = -1;
    bool created = false;
};

// Without O_TRUNC: the check changes no file that exists. O_NONBLOCK: a
// FIFO nobody reads is refused at once instead of waited on.
Opened open_for_writing(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, new_file_mode);
    if (fd >= 0) return {fd, true};
    if (errno != EEXIST) return {};
    return {::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK), false};
}

}  // namespace

OutputCheck::OutputCheck(const RunOptions& options) {
    check_apart_from_inputs(options);
    std::vector<FileId> files;
    for (const NamedPath& output : output_paths(options)) {
        const Opened opened = open_for_writing(output.path);
        if (opened.fd < 0) {
            const std::string why = strerror(errno);
            remove_created();
            throw SetupError(unwritable_output_exit_code,
                             std::string("cannot write ") + output.path.string() + " (" + output.option + "): " + why);
        }
        if (opened.created) created_.push_back(output.path);
        struct stat st {};
        const bool regular = ::fstat(opened.fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(opened.fd);
        if (!regular) continue;
        const FileId id{st.st_dev, st.st_ino};
        for (const FileId& other : files) {
            if (other == id) {
                remove_created();
                throw SetupError(usage_exit_code, std::string(output.option) + " names " + output.path.string() +
                                                      ", a file another output option names too");
            }
        }
        files.push_back(id);
    }
}

OutputCheck::~OutputCheck() {
    if (!kept_) remove_created();
}

void OutputCheck::remove_created() {
    for (const fs::path& path : created_) ::unlink(path.c_str());
    created_.clear();
}

}  // namespace pc98run
