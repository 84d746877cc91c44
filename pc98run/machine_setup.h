// From RunOptions to a virtual PC-98 ready for a program: its configuration,
// the chip in the socket and the chip's starting contents.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc98run/options.h"
#include "sim/machine.h"

namespace pc98run {

// A problem with the run's setup or its files, said in one line.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* fallback_chip = "rom";

// The chip kind a program is for, by its .COM file name (any directory,
// any case); "rom" for a program the suite does not know.
std::string default_chip_for(const std::filesystem::path& program);
// True for the four EPROM readers.
bool program_reads_chip(const std::filesystem::path& program);
// What a reader's chip holds when no --rom is given.
inline uint8_t reader_pattern_byte(uint32_t n) { return static_cast<uint8_t>(n * 7 + (n >> 8)); }

sim::MachineConfig machine_config(const RunOptions& options);

// The machine with the chip in the first card's socket, holding its starting
// contents. Throws SetupError (unknown chip, unreadable or oversized --rom).
std::unique_ptr<sim::Machine> build_machine(const RunOptions& options);

// One line for the trace's header: the machine, its cards, its chip.
std::string machine_description(const RunOptions& options);

// The whole file; throws SetupError naming it when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file);
// Throws SetupError naming the file when it cannot be written.
void write_file_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace pc98run
