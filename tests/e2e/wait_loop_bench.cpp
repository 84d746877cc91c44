// The wait-loop benchmark: pc98run runs a .COM doing 4,400,000 writes to
// the wait port in one `loopl` (the DOS build's wait loop) with --stats, and
// this prints the figures that matter: instructions per wait write (at most
// 2 in the programs' own loops), emulated wait writes per wall second, and
// the wall time.
//
//   wait_loop_bench PC98RUN
#include <stdio.h>

#include <fstream>
#include <map>

#include "tests/e2e/spawn.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

namespace {

constexpr uint32_t bench_wait_writes = 4'400'000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wait_loop_bench PC98RUN\n");
        return 2;
    }
    const testing_support::TempFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    testing_support::write_bytes(folder / "WAITLOOP.COM", tiny_com::wait_loop(bench_wait_writes));

    const e2e::Spawned r =
        e2e::spawn({argv[1], "--stats", (folder / "run.stats").string(), (folder / "WAITLOOP.COM").string()}, folder);
    std::ifstream in(folder / "run.stats");
    std::map<std::string, std::string> stats;
    for (std::string name, value; in >> name >> value;) stats[name] = value;
    if (r.exit_code != 0) {
        fprintf(stderr, "pc98run failed (%d): %s", r.exit_code, r.err.c_str());
        return 1;
    }
    printf("wait loop of %u wait-port writes under pc98run:\n", bench_wait_writes);
    for (const char* name : {"instructions", "wait_writes", "instructions_per_wait_write", "wait_writes_per_second",
                             "virtual_us", "wall_ms"}) {
        printf("  %-28s %s\n", name, stats[name].c_str());
    }
    return 0;
}
