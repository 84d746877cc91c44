// pc98run's own exit codes, numbered as sysexits.h numbers them, and the
// error that carries one. Every other exit code is the guest's.
#pragma once

#include <stdio.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/broken_run.h"

namespace pc98run {

inline constexpr int usage_exit_code = 64;              // the command line is wrong
inline constexpr int image_problems_exit_code = 65;     // --check-rom: the image has problems
inline constexpr int unreadable_input_exit_code = 66;   // the program, --rom or the drive folder
inline constexpr int unwritable_output_exit_code = 73;  // an output file
// sim::broken_run_exit_code (70): the run broke off.

struct ExitCodeMeaning {
    int code;
    const char* meaning;
};

// pc98run's own codes, for --help.
inline constexpr ExitCodeMeaning own_exit_codes[] = {
    {usage_exit_code, "a usage error: an unknown option, a bad value, no program"},
    {image_problems_exit_code, "--check-rom found problems in the image (its warning: lines)"},
    {unreadable_input_exit_code, "the program, the --rom file or the drive folder cannot be read or used"},
    {sim::broken_run_exit_code, "the run broke off (see its pc98run: line)"},
    {unwritable_output_exit_code, "an output file cannot be written (nothing was run when it is known before)"},
};

// A problem with the run's setup or its files, said in one line, and the
// exit code it ends pc98run with.
class SetupError : public std::runtime_error {
public:
    SetupError(int exit_code, const std::string& what) : std::runtime_error(what), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

// A line of pc98run's own stays one line whatever words of the user's it
// quotes: control bytes show as \xHH, the escapes --keys takes.
inline std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
            continue;
        }
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        line += escaped;
    }
    return line;
}

}  // namespace pc98run
