/*
 * Sorts a stream of pin events into the cycles worth drawing. add() numbers each event, keeps it
 * in a ring, and gathers the time with CE# and WE# both low into one strobe, which strobe_done()
 * and command_strobe() classify by its length and the unlock bytes before it. cycle() logs
 * programming and erase spans and picks the first cycle of each kind, whose events are copied from
 * the ring once the event after it is in. Events must come in time order, and finish() last, as it
 * closes whatever is still open.
 */
#include "pc98run/report_cycles.h"

#include <algorithm>

#include "sim/chips/jedec_commands.h"

namespace pc98run {

namespace {

// The JEDEC unlock sequence and the commands the finder follows, as the
// chip models decode them.
using sim::jedec::command_address_mask;
using sim::jedec::command_chip_erase;
using sim::jedec::command_program;
using sim::jedec::command_sector_erase;
using sim::jedec::unlock_address_1;
using sim::jedec::unlock_address_2;
using sim::jedec::unlock_data_1;
using sim::jedec::unlock_data_2;

// Events drawn around a cycle: the changes that set it up, the one after it.
constexpr uint64_t events_before = 2;
constexpr uint64_t events_after = 1;
// A warning's cycle: enough events before it to hold the cycle before.
constexpr uint64_t warning_events_before = 8;

constexpr std::string_view kind_read = "read";
constexpr std::string_view kind_command = "command byte";
constexpr std::string_view kind_page_load = "page load";
constexpr std::string_view kind_byte_program = "byte program";
constexpr std::string_view kind_erase_wait = "erase wait";
constexpr std::string_view kind_pulse = "programming pulse";
constexpr std::string_view kind_write = "write strobe";

}  // namespace

void CycleFinder::add(const PinEvent& event, uint64_t warnings) {
    const uint64_t n = next_++;
    static_assert((events_kept & (events_kept - 1)) == 0);
    recent_[n % events_kept] = event;
    take_events(false);

    if (event.sampled) {
        // Both are closed before warnings_ is updated, so a warning raised by this read is not
        // charged to them. A sample is no pin change: last_change_ stays, and a second read
        // without one starts at the same event.
        close_data_phase();
        close_erase_wait();
        cycle(kind_read, last_change_, n, last_change_ns_, event.at, false, false);
        warnings_ = warnings;
        return;
    }
    // Keeps the longest gap between changes, the later one on a tie: changes at 1000, 1100, 21100
    // and 21200 ns leave 1100 to 21100. It runs before the strobe check, so a gap that ends in the
    // next strobe still counts.
    if (erase_wait_ && event.at - last_change_ns_ >= quiet_to_ns_ - quiet_from_ns_) {
        quiet_from_ns_ = last_change_ns_;
        quiet_to_ns_ = event.at;
        quiet_first_ = last_change_;
        quiet_last_ = n;
    }
    last_change_ns_ = event.at;
    last_change_ = n;

    const bool active = !event.lines.we_n && !event.lines.ce_n;
    if (active && !strobing_) {
        close_erase_wait();
        strobing_ = true;
        // The address is fixed here, at the strobe's start. warnings_ is still the count before
        // this event, so a warning raised by the first event belongs to the strobe.
        strobe_ = Strobe{n, n, event.at, event.at, event.lines.address, event.lines.data, warnings_};
    } else if (active) {
        strobe_.data = event.lines.data;  // latched as WE# or CE# goes inactive
    }
    warnings_ = warnings;
    if (!active && strobing_) {
        strobing_ = false;
        strobe_.last = n;
        strobe_.to_ns = event.at;
        strobe_done(strobe_);
    }
}

// Call after add() has taken the event that raised the warning, since the newest event becomes the
// end. With last 20, first is 12, and pick() widens that to 10 to 21.
void CycleFinder::new_warning_kind(const std::string& kind) {
    if (next_ == 0) return;
    const uint64_t last = next_ - 1;
    const uint64_t first = last > warning_events_before ? last - warning_events_before : 0;
    const sim::TimeNs from_ns = kept(std::max(first, oldest_kept())).at;
    pick(warning_cycles_, "warning: " + kind, first, last, from_ns, kept(last).at);
}

// A strobe still active ends at end_ns. Copying events comes last, because the closing steps can
// pick further cycles.
void CycleFinder::finish(sim::TimeNs end_ns) {
    if (strobing_) {
        strobing_ = false;
        strobe_.to_ns = end_ns;
        strobe_.last = next_ > 0 ? next_ - 1 : 0;
        strobe_done(strobe_);
    }
    close_data_phase();
    close_erase_wait();
    take_events(true);
}

namespace {

bool is(uint32_t address, uint8_t data, uint32_t want_address, uint8_t want_data) {
    return (address & command_address_mask) == want_address && data == want_data;
}

}  // namespace

void CycleFinder::strobe_done(const Strobe& s) {
    const bool warned = warnings_ > s.warnings_before;
    if (s.to_ns - s.from_ns >= programming_pulse_min_ns) {
        close_data_phase();
        unlock_ = Unlock::none;
        cycle(kind_pulse, s.first, s.last, s.from_ns, s.to_ns, warned, true);
        return;
    }
    if (!data_phase_) {
        command_strobe(s);
        return;
    }
    // Inside a page load an unlock sequence ends it: AAh at 5555h and 55h at
    // 2AAAh never follow each other among a page's rising addresses.
    if (!held_.empty()) {
        if (is(s.address, s.data, unlock_address_2, unlock_data_2)) {
            // Copied because clear() destroys the held strobe, and cleared before
            // close_data_phase(), which would otherwise append the AAh to the page.
            const Strobe first = held_.front();
            held_.clear();
            close_data_phase();
            cycle(kind_command, first.first, first.last, first.from_ns, first.to_ns, warned, false);
            cycle(kind_command, s.first, s.last, s.from_ns, s.to_ns, warned, false);
            unlock_ = Unlock::second_byte;
            return;
        }
        // The held AAh was page data after all and goes in ahead of this strobe, which may itself
        // be held next: of two AAh writes at 5555h, the first lands in data_ and the second in
        // held_.
        data_.insert(data_.end(), held_.begin(), held_.end());
        held_.clear();
    }
    if (is(s.address, s.data, unlock_address_1, unlock_data_1)) {
        held_.push_back(s);
        return;
    }
    data_.push_back(s);
}

void CycleFinder::command_strobe(const Strobe& s) {
    const bool warned = warnings_ > s.warnings_before;
    if (unlock_ == Unlock::first_byte && is(s.address, s.data, unlock_address_2, unlock_data_2)) {
        unlock_ = Unlock::second_byte;
        cycle(kind_command, s.first, s.last, s.from_ns, s.to_ns, warned, false);
        return;
    }
    // Any data at this address is taken as the command byte, even AAh, so this test must come
    // before the one that restarts the sequence.
    if (unlock_ == Unlock::second_byte && (s.address & command_address_mask) == unlock_address_1) {
        unlock_ = Unlock::none;
        cycle(kind_command, s.first, s.last, s.from_ns, s.to_ns, warned, false);
        if (s.data == command_program) {
            data_phase_ = true;
            data_.clear();
        } else if (s.data == command_chip_erase || s.data == command_sector_erase) {
            erase_wait_ = true;
            quiet_from_ns_ = quiet_to_ns_ = s.to_ns;
            quiet_first_ = quiet_last_ = s.last;
            erase_warnings_before_ = warnings_;
        }
        return;
    }
    if (is(s.address, s.data, unlock_address_1, unlock_data_1)) {
        unlock_ = Unlock::first_byte;
        cycle(kind_command, s.first, s.last, s.from_ns, s.to_ns, warned, false);
        return;
    }
    unlock_ = Unlock::none;
    cycle(kind_write, s.first, s.last, s.from_ns, s.to_ns, warned, false);
}

void CycleFinder::close_data_phase() {
    if (!data_phase_) return;
    data_phase_ = false;
    // An AAh still held had no 55h after it, so it is the last data byte. When a read follows the
    // program command directly, data_ is empty and no cycle is made.
    data_.insert(data_.end(), held_.begin(), held_.end());
    held_.clear();
    if (data_.empty()) return;
    const Strobe& first = data_.front();
    const Strobe& last = data_.back();
    cycle(data_.size() > 1 ? kind_page_load : kind_byte_program, first.first, last.last, first.from_ns, last.to_ns,
          warnings_ > first.warnings_before, true);
    data_.clear();
}

void CycleFinder::close_erase_wait() {
    if (!erase_wait_) return;
    erase_wait_ = false;
    if (quiet_to_ns_ == quiet_from_ns_) return;
    cycle(kind_erase_wait, quiet_first_, quiet_last_, quiet_from_ns_, quiet_to_ns_, warnings_ > erase_warnings_before_,
          true);
}

void CycleFinder::cycle(std::string_view kind, uint64_t first, uint64_t last, sim::TimeNs from_ns, sim::TimeNs to_ns,
                        bool warned, bool spans) {
    // The other kinds leave just their first occurrence, and warned has no effect for them.
    if (spans) activity_.push_back({kind, from_ns, to_ns, warned});
    if (!has_first(kind)) pick(firsts_, std::string(kind), first, last, from_ns, to_ns);
}

bool CycleFinder::has_first(std::string_view kind) const {
    return std::any_of(firsts_.begin(), firsts_.end(), [&](const PickedCycle& c) { return c.kind == kind; });
}

void CycleFinder::pick(std::vector<PickedCycle>& into, std::string kind, uint64_t first, uint64_t last,
                       sim::TimeNs from_ns, sim::TimeNs to_ns) {
    into.push_back({std::move(kind), from_ns, to_ns, {}});
    // A cycle of events 10 to 12 asks for 8 to 13. The target is named by list and index because
    // growing the vector can move its elements.
    pending_.push_back(
        {&into, into.size() - 1, first > events_before ? first - events_before : 0, last + events_after});
}

// The events of each cycle whose last event is in (all: the run is over),
// as far as they are still kept.
void CycleFinder::take_events(bool all) {
    if (pending_.empty()) return;
    std::erase_if(pending_, [&](const Pending& p) {
        if (!all && p.last >= next_) return false;
        std::vector<PinEvent>& events = (*p.list)[p.index].events;
        // A page load longer than the ring loses its earliest events, and once the run is over the
        // event after the cycle may not exist.
        for (uint64_t n = std::max(p.first, oldest_kept()); n <= p.last && n < next_; ++n) events.push_back(kept(n));
        return true;
    });
}

}  // namespace pc98run
