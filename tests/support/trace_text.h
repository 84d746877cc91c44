// The port trace as tests read it, and the trace a run should leave, built
// from the bus cycles that make it.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bus_cycles.h"

namespace testing_support {

enum class Comments { drop, keep };

// The trace's lines without its header line ("# pc98run trace 1"); its
// comments only when asked.
std::vector<std::string> trace_lines(std::string_view trace, Comments comments = Comments::drop);
// The trace without its header line.
std::string trace_body(std::string_view trace);

// Every word written to a card's flash access register, in order.
std::vector<uint32_t> register_words(std::string_view trace);
// The word of each long programming pulse: a register word followed by the
// long_wait unit of 2,200 writes.
std::vector<uint32_t> pulse_words(std::string_view trace);
// The write strobes (control byte 0Ah), as ROM address and data.
Cycles strobes(std::string_view trace);
// The ports the trace shows accessed, the wait port among them.
std::set<uint16_t> ports_of(std::string_view trace);
// Port accesses other than the wait port.
size_t bus_accesses(std::string_view trace);

// The trace a run should leave, line by line: consecutive waits make one
// "wait N" line, as in the trace itself.
class ExpectedTrace : public WriteCycles<ExpectedTrace> {
public:
    explicit ExpectedTrace(uint16_t io_base = default_io_base) : io_base_(io_base) {}

    ExpectedTrace& word(uint8_t control, uint32_t address, uint8_t data);
    ExpectedTrace& wait(uint64_t writes);
    // A comment line, "# " and `text`.
    ExpectedTrace& comment(std::string_view text);
    ExpectedTrace& append(const ExpectedTrace& more);

    // The read cycles, each reading `value`.
    ExpectedTrace& rom_read_byte(uint32_t address, uint8_t value);
    ExpectedTrace& rom_read_byte_w8(uint32_t address, uint8_t value);
    ExpectedTrace& rom_read_byte_w10(uint32_t address, uint8_t value);
    // rom_read_byte of `count` addresses from `first`, reading values[address].
    ExpectedTrace& rom_read_bytes(uint32_t first, const std::vector<uint8_t>& values, size_t count);

    std::vector<std::string> lines() const;
    std::string text() const;  // each line with its line feed

private:
    ExpectedTrace& line(std::string text);
    ExpectedTrace& read_and_idle(ReadAndIdle read, uint32_t address, uint8_t value);

    uint16_t io_base_;
    std::vector<std::string> lines_;
    uint64_t pending_waits_ = 0;
};

}  // namespace testing_support
