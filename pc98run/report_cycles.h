// The bus cycles of a run, as a report shows them: each change of the
// socket's lines goes in, and out come the first cycle of each kind the
// program used, the cycle of each warning kind's first occurrence, and the
// spans of the writing cycles over the run's time.
//
// Kinds, told apart by the lines alone:
//   read                a sample of the data lines by the card
//   command byte        a strobe of the JEDEC unlock sequence, AAh at 5555h,
//                       55h at 2AAAh, the command at 5555h (A0-A14)
//   page load           the strobes after a program command (A0h), two or more
//   byte program        the same, one strobe only
//   erase wait          the longest quiet time after an erase command (10h,
//                       30h) before the next strobe or read
//   programming pulse   a strobe of at least programming_pulse_min_ns
//   write strobe        any other strobe
// A strobe is WE# active with CE# active; it ends when either goes inactive.
#pragma once

#include <stdint.h>

#include <string_view>
#include <string>
#include <vector>

#include "sim/chip_model.h"

namespace pc98run {

// Longer than any write strobe of the programs (under 2 us), shorter than
// any EPROM programming pulse (95 us at the least).
inline constexpr sim::TimeNs programming_pulse_min_ns = 50 * sim::ns_per_us;

// Limits a PinEvent can name: the bits of its `checked`.
inline constexpr size_t limits_numbered = 32;

// One event at the pins: the lines as they became, or a sample of them.
struct PinEvent {
    sim::TimeNs at = 0;
    sim::SocketLines lines;
    bool sampled = false;   // the card read the data lines here
    sim::DataOut chip_out;  // what the chip drove then (sampled only)
    uint32_t checked = 0;   // bit n: the run's nth timing limit was measured here
};

struct PickedCycle {
    std::string kind;  // "page load", ..., or "warning: tBLC"
    sim::TimeNs from_ns = 0;
    sim::TimeNs to_ns = 0;
    std::vector<PinEvent> events;  // those around and inside it, in order
};

// A writing cycle's place on the run's time line.
struct ActivitySpan {
    std::string_view kind;  // one of the kind names above
    sim::TimeNs from_ns = 0;
    sim::TimeNs to_ns = 0;
    bool warned = false;  // a chip warning came while it lasted
};

class CycleFinder {
public:
    // How many of the latest events are kept to draw a cycle from (a power
    // of two: event n is at n modulo it).
    static constexpr size_t events_kept = 4096;

    // `warnings` is the chip's count of warnings after the event.
    void add(const PinEvent& event, uint64_t warnings);
    // The chip's warnings got a new kind with the event added last.
    void new_warning_kind(const std::string& kind);
    // The run ended at `end_ns`: what is open is closed.
    void finish(sim::TimeNs end_ns);

    const std::vector<PickedCycle>& firsts() const { return firsts_; }
    const std::vector<PickedCycle>& warning_cycles() const { return warning_cycles_; }
    const std::vector<ActivitySpan>& activity() const { return activity_; }

private:
    struct Strobe {
        uint64_t first = 0;  // event numbers: where it began and ended
        uint64_t last = 0;
        sim::TimeNs from_ns = 0;
        sim::TimeNs to_ns = 0;
        uint32_t address = 0;
        uint8_t data = 0;
        uint64_t warnings_before = 0;
    };
    struct Pending {  // a cycle whose events are taken once its last is in
        std::vector<PickedCycle>* list;
        size_t index;
        uint64_t first;
        uint64_t last;
    };
    enum class Unlock : uint8_t { none, first_byte, second_byte };

    void strobe_done(const Strobe& s);
    void command_strobe(const Strobe& s);
    void close_data_phase();
    void close_erase_wait();
    void cycle(std::string_view kind, uint64_t first, uint64_t last, sim::TimeNs from_ns, sim::TimeNs to_ns,
               bool warned, bool spans);
    void pick(std::vector<PickedCycle>& into, std::string kind, uint64_t first, uint64_t last, sim::TimeNs from_ns,
              sim::TimeNs to_ns);
    void take_events(bool all);
    bool has_first(std::string_view kind) const;

    const PinEvent& kept(uint64_t n) const { return recent_[n % events_kept]; }
    uint64_t oldest_kept() const { return next_ > events_kept ? next_ - events_kept : 0; }

    std::vector<PinEvent> recent_ = std::vector<PinEvent>(events_kept);
    uint64_t next_ = 0;  // the number of the next event
    uint64_t warnings_ = 0;
    bool strobing_ = false;
    Strobe strobe_;

    Unlock unlock_ = Unlock::none;
    bool data_phase_ = false;
    std::vector<Strobe> data_;
    std::vector<Strobe> held_;  // a possible unlock's first byte inside a data phase

    bool erase_wait_ = false;
    sim::TimeNs quiet_from_ns_ = 0;  // the erase wait's longest quiet time so far
    sim::TimeNs quiet_to_ns_ = 0;
    uint64_t quiet_first_ = 0;
    uint64_t quiet_last_ = 0;
    sim::TimeNs last_change_ns_ = 0;
    uint64_t last_change_ = 0;
    uint64_t erase_warnings_before_ = 0;

    std::vector<PickedCycle> firsts_;
    std::vector<PickedCycle> warning_cycles_;
    std::vector<Pending> pending_;
    std::vector<ActivitySpan> activity_;
};

}  // namespace pc98run
