#include "sim/chip_warnings.h"

namespace sim {

ChipWarnings::Kind& ChipWarnings::kind_for(std::string_view kind, const std::string& text, const std::string& place) {
    ++total_;
    if (sink) sink(kind, text);
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (kinds_[i].name != kind) continue;
        if (counts_[i].second++ < kept_per_kind) kept_.push_back({std::string(kind), text});
        ++kinds_[i].count;
        return kinds_[i];
    }
    counts_.emplace_back(std::string(kind), 1);
    kept_.push_back({std::string(kind), text});
    Kind& k = kinds_.emplace_back();
    k.name = kind;
    k.count = 1;
    k.first_text = text;
    k.first_place = place;
    return k;
}

void ChipWarnings::add(std::string_view kind, std::string text) { kind_for(kind, text, {}); }

void ChipWarnings::add(std::string_view kind, std::string text, const Measure& measure) {
    Kind& k = kind_for(kind, text, measure.place);
    if (k.measured && measure.excess <= k.worst_excess) return;
    k.measured = true;
    k.what = measure.what;
    k.worst_value = measure.value;
    k.limit = measure.limit;
    k.worst_place = measure.place;
    k.worst_excess = measure.excess;
}

uint64_t ChipWarnings::count(std::string_view kind) const {
    for (const auto& [name, n] : counts_) {
        if (name == kind) return n;
    }
    return 0;
}

std::vector<std::string> ChipWarnings::texts() const {
    std::vector<std::string> out;
    out.reserve(kept_.size());
    for (const Kept& k : kept_) out.push_back(k.text);
    return out;
}

}  // namespace sim
