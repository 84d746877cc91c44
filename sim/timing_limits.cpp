#include "sim/timing_limits.h"

#include <stdio.h>

namespace sim {

namespace {

// `value` in units of `unit_ns`, with at most `decimals` decimals and no
// trailing zeros.
std::string in_unit(uint64_t value_ns, uint64_t unit_ns, int decimals, const char* unit) {
    char text[48];
    snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value_ns) / static_cast<double>(unit_ns));
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s + unit;
}

}  // namespace

std::string format_duration(TimeNs ns) {
    if (ns == no_maximum) return "never";
    if (ns < ns_per_us) return in_unit(ns, 1, 0, "ns");
    if (ns < ns_per_ms) return in_unit(ns, ns_per_us, 1, "us");
    return in_unit(ns, ns_per_ms, 4, "ms");
}

std::string format_signed_duration(int64_t ns) {
    if (ns >= 0) return format_duration(static_cast<TimeNs>(ns));
    std::string text = "-";
    return text += format_duration(static_cast<TimeNs>(-ns));
}

std::string describe_range(TimeNs min_ns, TimeNs max_ns) {
    if (min_ns > 0 && max_ns != no_maximum) return format_duration(min_ns) + " to " + format_duration(max_ns);
    std::string text = max_ns != no_maximum ? "at most " : "at least ";
    return text += format_duration(max_ns != no_maximum ? max_ns : min_ns);
}

TimingRecord::Seen& TimingRecord::entry_after_the_first_slot(const TimingLimit& limit) {
    if (2 * (seen_.size() + 1) > slots_.size()) grow_slots();
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_of(&limit);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.limit == &limit) return seen_[slot.index];
        if (!slot.limit) {
            slot = Slot{&limit, seen_.size()};
            seen_.push_back(Seen{&limit});
            return seen_.back();
        }
    }
}

void TimingRecord::grow_slots() {
    const size_t count = slots_.empty() ? 16 : 2 * slots_.size();
    slot_shift_ = 64 - __builtin_ctzll(count);
    slots_.assign(count, Slot{});
    for (size_t index = 0; index < seen_.size(); ++index) {
        size_t i = slot_of(seen_[index].limit);
        while (slots_[i].limit) i = (i + 1) & (count - 1);
        slots_[i] = Slot{seen_[index].limit, index};
    }
}

TimingRecord::Verdict TimingRecord::judge_outside(Seen& s, const TimingLimit& limit, TimeNs measured_ns) {
    if (measured_ns < limit.checked_min_ns) {
        ++s.misses;
        return Verdict::too_short;
    }
    if (measured_ns > limit.checked_max_ns) {
        ++s.misses;
        return Verdict::too_long;
    }
    const bool below = measured_ns < limit.min_ns;
    const bool above = measured_ns > limit.max_ns;
    if (!below && !above) return Verdict::met;
    // The furthest outside the datasheet: the shortest below, the longest above.
    if (s.design_given == 0 || (below && measured_ns < s.design_worst_ns) || (above && measured_ns > s.design_worst_ns))
        s.design_worst_ns = measured_ns;
    ++s.design_given;
    return Verdict::design_given;
}

void TimingRecord::warn(const TimingLimit& limit, Verdict verdict, TimeNs measured_ns, uint32_t address, TimeNs when,
                        std::string_view chip, ChipWarnings& warnings) {
    const bool short_side = verdict == Verdict::too_short;
    char text[240];
    snprintf(text, sizeof text, "%.*s: %llu.%llu us: %.*s %.*s at %05Xh: %s, %s %s", static_cast<int>(chip.size()),
             chip.data(), static_cast<unsigned long long>(when / ns_per_us),
             static_cast<unsigned long long>(when % ns_per_us / 100), static_cast<int>(limit.name.size()),
             limit.name.data(), static_cast<int>(limit.what.size()), limit.what.data(), static_cast<unsigned>(address),
             format_duration(measured_ns).c_str(), short_side ? "at least" : "at most",
             format_duration(short_side ? limit.checked_min_ns : limit.checked_max_ns).c_str());
    const TimeNs bound_ns = short_side ? limit.checked_min_ns : limit.checked_max_ns;
    char place[48];
    snprintf(place, sizeof place, "address %05Xh at %llu.%llu us", static_cast<unsigned>(address),
             static_cast<unsigned long long>(when / ns_per_us),
             static_cast<unsigned long long>(when % ns_per_us / 100));
    warnings.add(
        limit.name, text,
        ChipWarnings::Measure{std::string(limit.what), format_duration(measured_ns),
                              std::string(short_side ? "at least " : "at most ") + format_duration(bound_ns), place,
                              static_cast<double>(short_side ? bound_ns - measured_ns : measured_ns - bound_ns)});
}

std::vector<TimingRecord::Margin> TimingRecord::margins() const {
    std::vector<Margin> out;
    for (const Seen& s : seen_) {
        const TimingLimit& l = *s.limit;
        if (l.has_min()) {
            const int64_t spare = static_cast<int64_t>(s.shortest_ns) - static_cast<int64_t>(l.min_ns);
            out.push_back(Margin{&l, false, l.min_ns, s.shortest_ns, spare, s.checks,
                                 spare < 0 && s.shortest_ns >= l.checked_min_ns});
        }
        if (l.has_max()) {
            const int64_t spare = static_cast<int64_t>(l.max_ns) - static_cast<int64_t>(s.longest_ns);
            out.push_back(Margin{&l, true, l.max_ns, s.longest_ns, spare, s.checks,
                                 spare < 0 && s.longest_ns <= l.checked_max_ns});
        }
    }
    return out;
}

std::vector<std::string> TimingRecord::design_notes(std::string_view chip) const {
    std::vector<std::string> out;
    for (const Seen& s : seen_) {
        if (s.design_given == 0) continue;
        const TimingLimit& l = *s.limit;
        std::string text(chip);
        text += ": ";
        text += l.name;
        text += " ";
        text += l.what;
        text += " " + format_duration(s.design_worst_ns) + " by design (" + std::to_string(s.design_given) +
                (s.design_given == 1 ? " time" : " times") + "); the datasheet gives " +
                describe_range(l.min_ns, l.max_ns) + "; " + std::string(l.follows);
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace sim
