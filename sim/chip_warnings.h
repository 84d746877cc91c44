// Problems a chip model noticed about how it was driven, by kind.
//
// Every warning is counted under its kind ("short-pulse", "write-while-busy",
// ...). Of each kind the record keeps what a one-line summary needs: the
// count, the first warning's text and place, and for a measured figure the
// worst value against its limit. The first few texts of each kind are kept
// too, in the order they came; the rest reach only the sink, so that a run
// of thousands of identical faults costs no memory.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class ChipWarnings {
public:
    // Texts kept for each kind; the rest are only counted.
    static constexpr size_t kept_per_kind = 10;

    // What a warning measured: `value` against `limit` at `place`. Of the
    // warnings of one kind the one with the largest `excess` (how far
    // outside the limit, in the limit's unit) is the worst.
    struct Measure {
        std::string what;   // "programming pulse"
        std::string value;  // "70 us"
        std::string limit;  // "at least 95 us"
        std::string place;  // "byte 0000h", "00012h at 3.2 us"
        double excess = 0;
    };

    // One kind: everything the summary line and a report need.
    struct Kind {
        std::string name;
        uint64_t count = 0;
        std::string first_text;
        std::string first_place;  // empty when the warnings give none
        bool measured = false;    // the rest is set only then
        std::string what;
        std::string worst_value;
        std::string limit;
        std::string worst_place;
        double worst_excess = 0;
    };

    struct Kept {
        std::string kind;
        std::string text;
    };

    void add(std::string_view kind, std::string text);
    void add(std::string_view kind, std::string text, const Measure& measure);

    uint64_t total() const { return total_; }
    bool empty() const { return total_ == 0; }
    uint64_t count(std::string_view kind) const;
    // Each kind seen and how many of it, in the order the kinds first came.
    const std::vector<std::pair<std::string, uint64_t>>& counts() const { return counts_; }
    // The kinds in the order they first came.
    const std::vector<Kind>& kinds() const { return kinds_; }
    // The kept warnings, in the order they came.
    const std::vector<Kept>& kept() const { return kept_; }
    // The kept texts alone, in order.
    std::vector<std::string> texts() const;

    // Told of every warning as it comes (kind, text); may be empty. A
    // listener, not part of the record: it can be set where the record is
    // only read.
    mutable std::function<void(std::string_view kind, const std::string& text)> sink;

private:
    Kind& kind_for(std::string_view kind, const std::string& text, const std::string& place);

    uint64_t total_ = 0;
    std::vector<std::pair<std::string, uint64_t>> counts_;
    std::vector<Kind> kinds_;
    std::vector<Kept> kept_;
};

}  // namespace sim
