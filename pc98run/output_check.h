// The files a run writes, checked before anything runs, so that an output
// that cannot be written costs no run and no output destroys an input.
//
// Every output option of the option table (PathUse::output) is checked;
// a new one joins by its row. An output is refused (64) when it is the
// same file as an input: the program, a file an input option names
// (PathUse::input), a file on standard input, or a file the program's
// arguments name in the drive folder as DOS resolves them; the same file is the same device and
// inode, hard links included, or the same folder and name (DOS's matching
// ignores case) for a file not made yet. An output is refused too when
// the program could reach it by any DOS name, whatever its arguments say
// (a program asks for its file name, or makes one): an output in the drive
// folder is allowed only where every step of its path is an entry no DOS
// name matches (longer than 8.3, as trace.txt.log). Then each output must
// open for writing (73). A file the check had to create is removed again
// unless the run goes ahead, so a refused run leaves nothing behind; the
// checks before it create nothing and truncate nothing.
#pragma once

#include <filesystem>
#include <vector>

#include "pc98run/options.h"

namespace pc98run {

class OutputCheck {
public:
    // Throws SetupError: 64 for an output that is an input, one the guest
    // can reach, or two outputs that are one regular file; 73 for an output
    // that cannot be opened for writing.
    explicit OutputCheck(const RunOptions& options);
    ~OutputCheck();
    OutputCheck(const OutputCheck&) = delete;
    OutputCheck& operator=(const OutputCheck&) = delete;

    // The run goes ahead: it writes the files, whatever becomes of it.
    void keep() { kept_ = true; }

private:
    void remove_created();

    std::vector<std::filesystem::path> created_;
    bool kept_ = false;
};

}  // namespace pc98run
