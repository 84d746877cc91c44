// The output-memory benchmark: pc98run runs a .COM writing 1 GiB to its
// standard output (16,384 writes of 65,536 bytes; the host's side is
// /dev/null), and this prints pc98run's peak resident memory, its processes
// together, and the wall time.
//
//   output_memory_bench PC98RUN
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

constexpr uint16_t bench_writes = 16384;

// mov bp,N; 1: mov ah,40h; mov bx,1; mov cx,0FFFFh; xor dx,dx; int 21h;
// mov ah,40h; mov cx,1; int 21h; dec bp; jnz 1b; exit 0: 64 KiB a round.
tiny_com::Bytes gibibyte_writer() {
    tiny_com::Bytes com = {0xBD};
    tiny_com::append(com, tiny_com::imm16(bench_writes));
    tiny_com::append(com, {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF, 0xFF, 0x31, 0xD2, 0xCD, 0x21,  // 65,535 bytes
                           0xB4, 0x40, 0xB9, 0x01, 0x00, 0xCD, 0x21,                                // and one
                           0x4D, 0x75, 0xEA});
    tiny_com::append(com, tiny_com::exit_with(0));
    return com;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: output_memory_bench PC98RUN\n");
        return 2;
    }
    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    const std::string program = (folder / "GIBIBYTE.COM").string();
    const tiny_com::Bytes com = gibibyte_writer();
    std::ofstream(program, std::ios::binary)
        .write(reinterpret_cast<const char*>(com.data()), static_cast<std::streamsize>(com.size()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string drive = folder.string();
    const char* args[] = {argv[1], "--drive", drive.c_str(), program.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, const_cast<char**>(args), environ) != 0) {
        fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);  // pc98run's own figures include the process it waited for
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "pc98run failed (status %d)\n", status);
        return 1;
    }
    printf("pc98run writing 1 GiB of guest output (%u writes of 64 KiB) to /dev/null:\n", bench_writes);
    printf("  %-28s %ld\n", "peak_rss_kib", usage.ru_maxrss);
    printf("  %-28s %.2f\n", "wall_s", wall.count());
    return 0;
}
