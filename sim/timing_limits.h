// A chip's datasheet timing limits as data, and the record of how a run met
// them.
//
// A limit is a minimum, a maximum or both. Most are checked as the datasheet
// gives them. Where the cycles a chip is driven with lie outside a datasheet
// figure by design (an EPROM programming pulse ten times the current
// datasheets' 100 us, in the manner of the older 1 ms algorithms), the limit
// names the wider range the model checks and what it follows: a value inside
// that range but outside the datasheet's is a design-given difference, noted
// once per run with both figures; a value outside it misses the limit.
//
// The record keeps, for each limit a run exercised, how often it was
// measured, the tightest value on each side and the design-given values, for
// the run's statistics and timing report. Warnings are the model's to word
// (ChipWarnings); check() words a standard one.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/chip_warnings.h"

namespace sim {

// Virtual time in nanoseconds since the machine started.
using TimeNs = uint64_t;

inline constexpr TimeNs ns_per_us = 1'000;
inline constexpr TimeNs ns_per_ms = 1'000'000;
inline constexpr TimeNs no_maximum = UINT64_MAX;

struct TimingLimit {
    std::string_view name;  // as the datasheet names it: "tBLC"; the kind of its warnings
    std::string_view what;  // what is measured, in a few words
    TimeNs min_ns = 0;      // the datasheet's figures (0: no minimum)
    TimeNs max_ns = no_maximum;
    // The range the model checks; wider than the datasheet's only where the
    // driving cycles differ by design, with what the model follows then.
    TimeNs checked_min_ns = 0;
    TimeNs checked_max_ns = no_maximum;
    std::string_view follows = {};

    bool has_min() const { return min_ns > 0; }
    bool has_max() const { return max_ns != no_maximum; }
    bool design_given() const { return checked_min_ns != min_ns || checked_max_ns != max_ns; }
};

constexpr TimingLimit minimum_limit(std::string_view name, std::string_view what, TimeNs min_ns) {
    return TimingLimit{name, what, min_ns, no_maximum, min_ns, no_maximum, {}};
}
constexpr TimingLimit maximum_limit(std::string_view name, std::string_view what, TimeNs max_ns) {
    return TimingLimit{name, what, 0, max_ns, 0, max_ns, {}};
}
// A datasheet range the model checks wider, by design.
constexpr TimingLimit design_limit(std::string_view name, std::string_view what, TimeNs min_ns, TimeNs max_ns,
                                   TimeNs checked_min_ns, TimeNs checked_max_ns, std::string_view follows) {
    return TimingLimit{name, what, min_ns, max_ns, checked_min_ns, checked_max_ns, follows};
}

// "90ns", "1.9us", "150us", "1.3206ms", "78.75ms": nanoseconds below a
// microsecond, microseconds to a tenth below a millisecond, else milliseconds.
std::string format_duration(TimeNs ns);
std::string format_signed_duration(int64_t ns);

class TimingRecord {
public:
    enum class Verdict { met, design_given, too_short, too_long };

    struct Seen {
        const TimingLimit* limit;
        uint64_t checks = 0;
        TimeNs shortest_ns = no_maximum;
        TimeNs longest_ns = 0;
        uint64_t design_given = 0;   // values outside the datasheet, inside the checked range
        TimeNs design_worst_ns = 0;  // the one furthest outside the datasheet
        uint64_t misses = 0;
    };

    // One margin of the run: a bound of a limit and the tightest value seen
    // against it. `spare_ns` is negative where the datasheet figure was not met.
    struct Margin {
        const TimingLimit* limit;
        bool is_max;
        TimeNs bound_ns;  // the datasheet's
        TimeNs worst_ns;
        int64_t spare_ns;
        uint64_t checks;
        bool design_given;  // the datasheet figure missed by design (noted, not warned)
    };

    // A limit a model measures on every cycle, and where this record keeps
    // it once measured: the measures after the first go straight to its
    // entry. A handle belongs to one record.
    class Handle {
    public:
        explicit Handle(const TimingLimit& limit) : limit_(&limit) {}
        const TimingLimit& limit() const { return *limit_; }

    private:
        friend class TimingRecord;
        static constexpr size_t unmeasured = SIZE_MAX;
        const TimingLimit* limit_;
        size_t index_ = unmeasured;  // into seen_
    };

    // Records one measured value; `limit` must outlive the record (the
    // models' limits are constants). Every cycle of a run measures a few:
    // the common case, a value inside both ranges, is decided here, the
    // rest out of line.
    Verdict observe(const TimingLimit& limit, TimeNs measured_ns) { return record(entry(limit), limit, measured_ns); }
    Verdict observe(Handle& handle, TimeNs measured_ns) { return record(entry(handle), *handle.limit_, measured_ns); }

    // observe(), and on a miss a warning of the limit's kind:
    // "<chip>: <when> us: <name> <what> at <address>h: <measured>, at least|most <bound>"
    // `chip` is a std::string_view or a C string, measured only for a warning.
    template <typename ChipName>
    Verdict check(const TimingLimit& limit, TimeNs measured_ns, uint32_t address, TimeNs when, const ChipName& chip,
                  ChipWarnings& warnings) {
        return warned(observe(limit, measured_ns), limit, measured_ns, address, when, chip, warnings);
    }
    template <typename ChipName>
    Verdict check(Handle& handle, TimeNs measured_ns, uint32_t address, TimeNs when, const ChipName& chip,
                  ChipWarnings& warnings) {
        return warned(observe(handle, measured_ns), *handle.limit_, measured_ns, address, when, chip, warnings);
    }

    const std::vector<Seen>& seen() const { return seen_; }
    std::vector<Margin> margins() const;
    // One line per limit whose datasheet figure the run missed by design:
    // "<chip>: <name> <what> <worst> by design (<n> times); the datasheet
    // gives <range>; <follows>".
    std::vector<std::string> design_notes(std::string_view chip) const;

private:
    // A slot of the table that finds a limit's entry by its address.
    struct Slot {
        const TimingLimit* limit = nullptr;  // null: free
        size_t index = 0;                    // into seen_
    };

    Seen& entry(const TimingLimit& limit) {
        if (!slots_.empty()) {
            const Slot& slot = slots_[slot_of(&limit)];
            if (slot.limit == &limit) return seen_[slot.index];
        }
        return entry_after_the_first_slot(limit);
    }
    size_t slot_of(const TimingLimit* limit) const {
        // The address's bits above its alignment, spread over the table.
        return (reinterpret_cast<uintptr_t>(limit) >> 3) * 0x9E3779B97F4A7C15ull >> slot_shift_;
    }
    Seen& entry_after_the_first_slot(const TimingLimit& limit);
    Seen& entry(Handle& handle) {
        if (handle.index_ == Handle::unmeasured)
            handle.index_ = static_cast<size_t>(&entry(*handle.limit_) - seen_.data());
        return seen_[handle.index_];
    }
    Verdict record(Seen& s, const TimingLimit& limit, TimeNs measured_ns) {
        ++s.checks;
        if (measured_ns < s.shortest_ns) s.shortest_ns = measured_ns;
        if (measured_ns > s.longest_ns) s.longest_ns = measured_ns;
        if (measured_ns >= limit.min_ns && measured_ns <= limit.max_ns && measured_ns >= limit.checked_min_ns &&
            measured_ns <= limit.checked_max_ns)
            return Verdict::met;
        return judge_outside(s, limit, measured_ns);
    }
    template <typename ChipName>
    Verdict warned(Verdict verdict, const TimingLimit& limit, TimeNs measured_ns, uint32_t address, TimeNs when,
                   const ChipName& chip, ChipWarnings& warnings) {
        if (verdict == Verdict::too_short || verdict == Verdict::too_long)
            warn(limit, verdict, measured_ns, address, when, std::string_view(chip), warnings);
        return verdict;
    }
    // A value outside the datasheet's range or the checked one.
    Verdict judge_outside(Seen& s, const TimingLimit& limit, TimeNs measured_ns);
    void grow_slots();
    [[gnu::cold]] void warn(const TimingLimit& limit, Verdict verdict, TimeNs measured_ns, uint32_t address,
                            TimeNs when, std::string_view chip, ChipWarnings& warnings);

    std::vector<Seen> seen_;  // in the order the run first measured them; only added to
    // Open addressing over a power of two of slots, at most half of them
    // used: a check finds its limit at the first slot it looks at, nearly always.
    std::vector<Slot> slots_;
    int slot_shift_ = 0;  // 64 less log2 of the slots
};

// "at least 95us", "at most 150us", "95us to 105us".
std::string describe_range(TimeNs min_ns, TimeNs max_ns);

}  // namespace sim
