// Any bytes as a .COM, run twice on the default machine: counted by
// blocks, and instruction by instruction. Both runs must end alike: the
// exit code, the line, the instruction count, the port accesses and every
// byte of memory. Each run has a drive folder of its own, empty, and an
// instruction limit that keeps it short.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

constexpr size_t max_com_bytes = 512;
// Code that keeps rewriting itself takes up to a millisecond an instruction
// under the sanitizers: both runs of an input stay within the fuzz run's
// 10 s.
constexpr uint64_t instruction_limit = 2'000;

struct Outcome {
    pc98run::ComRunResult result;
    sim::RunStats stats;
    std::vector<uint8_t> memory;
};

Outcome run(const std::vector<uint8_t>& com, bool each_instruction) {
    char name[] = "/tmp/block_counting_fuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(name) != nullptr, "no temporary folder");
    const std::filesystem::path drive = name;
    pc98run::CommandLine line = pc98run::parse_command_line({"T.COM"});
    line.options.drive = drive;
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    pc98run::RunLimits limits;
    limits.max_instructions = instruction_limit;
    limits.count_each_instruction = each_instruction;
    Outcome o;
    o.result = pc98run::run_com(*machine, com, {}, limits);
    o.stats = machine->stats();
    o.memory.assign(machine->memory().data(), machine->memory().data() + sim::Memory::size_bytes);
    machine.reset();
    std::filesystem::remove_all(drive);
    return o;
}

}  // namespace

// The CPU emulator's own leak, as tests/sanitizer/lsan_suppressions.txt
// names it for the test builds: the bitmap of a page with translated code
// that the guest keeps writing.
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > max_com_bytes) return 0;
    const std::vector<uint8_t> com(data, data + size);
    const Outcome blocks = run(com, false);
    const Outcome each = run(com, true);
    FUZZ_CHECK(blocks.result.exit_code == each.result.exit_code,
               std::to_string(blocks.result.exit_code) + " against " + std::to_string(each.result.exit_code));
    FUZZ_CHECK(blocks.result.error == each.result.error, blocks.result.error + " | against | " + each.result.error);
    FUZZ_CHECK(blocks.result.instructions == each.result.instructions,
               std::to_string(blocks.result.instructions) + " against " + std::to_string(each.result.instructions));
    FUZZ_CHECK(blocks.stats.port_writes == each.stats.port_writes && blocks.stats.port_reads == each.stats.port_reads &&
                   blocks.stats.wait_writes == each.stats.wait_writes,
               "port accesses differ");
    FUZZ_CHECK(blocks.memory == each.memory, "memory differs");
    return 0;
}
