// pc98run's command line: the input is argv without argv[0], its words split
// by NUL bytes (a word of argv never holds one). Whatever the words, the
// parser answers without throwing; a refusal is one line; an accepted line
// names a machine pc98run can build, and hands the words after the program
// on to it unchanged.
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc98run/options.h"
#include "sim/clock.h"
#include "sim/dos.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

constexpr uint32_t min_memory_kib = 96;
constexpr uint32_t max_memory_kib = 640;

std::vector<std::string> words_of(const uint8_t* data, size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> words = words_of(data, size);
    const pc98run::CommandLine line = pc98run::parse_command_line(words);
    const pc98run::RunOptions& o = line.options;

    if (!line.error.empty()) {
        FUZZ_CHECK(line.error.find_first_of("\r\n") == std::string::npos, "a refusal of more than one line");
        return 0;
    }
    if (line.action != pc98run::Action::run) return 0;
    FUZZ_CHECK(o.memory_kib >= min_memory_kib && o.memory_kib <= max_memory_kib, "memory out of range accepted");
    // Within the ranges that keep the machine's clock from wrapping.
    FUZZ_CHECK(o.wait_ns >= sim::wait_write_min_ns && o.wait_ns <= sim::wait_write_max_ns,
               "a wait-port time out of range accepted");
    FUZZ_CHECK(o.max_instructions > 0 && o.max_instructions <= sim::instructions_max,
               "an instruction limit out of range accepted");
    FUZZ_CHECK(!o.disk_free_bytes || *o.disk_free_bytes <= sim::Dos::disk_visible_max_bytes,
               "more free disk than DOS sees accepted");
    uint64_t share = 0;
    for (const sim::InterruptLoad& load : o.timing.interrupts) {
        FUZZ_CHECK(load.length_ns >= sim::interrupt_length_min_ns && load.length_ns <= sim::interrupt_length_max_ns,
                   "an interrupt's length out of range accepted");
        if (load.period_ns == 0) continue;
        FUZZ_CHECK(load.period_ns >= sim::interrupt_period_min_ns && load.period_ns <= sim::interrupt_period_max_ns &&
                       load.length_ns < load.period_ns,
                   "an interrupt load's period out of range accepted");
        share += (load.length_ns * sim::interrupt_share_whole + load.period_ns - 1) / load.period_ns;
    }
    FUZZ_CHECK(share <= sim::interrupt_share_max, "interrupt loads taking more than 99% of the CPU accepted");
    // The program and its arguments are the last words, as given.
    FUZZ_CHECK(o.args.size() < words.size(), "more arguments than words");
    const size_t program_at = words.size() - o.args.size() - 1;
    FUZZ_CHECK(o.program == words[program_at], "the program is not the word before its arguments");
    FUZZ_CHECK(std::equal(o.args.begin(), o.args.end(), words.begin() + static_cast<std::ptrdiff_t>(program_at) + 1),
               "the program's arguments changed");
    return 0;
}
