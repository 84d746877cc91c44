// Running a host executable (pc98run) as a user would, with its standard
// streams in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct Spawned {
    int exit_code = -1;  // -1: it did not end normally
    std::string out;
    std::string err;
};

// Runs argv[0] with `argv`, in `folder` (its working directory, where its
// streams are kept too), standard input from `stdin_file` (/dev/null by
// default).
Spawned spawn(const std::vector<std::string>& argv, const std::filesystem::path& folder,
              const std::filesystem::path& stdin_file = "/dev/null");

}  // namespace e2e
