// A chip's warnings: every one counted by kind, the first few of each kind
// kept in the order they came.
#include "sim/chip_warnings.h"

#include <gtest/gtest.h>

namespace {

TEST(ChipWarnings, a_flood_of_one_kind_keeps_its_first_texts_and_every_count) {
    sim::ChipWarnings w;
    for (int n = 0; n < 25; ++n) {
        w.add("short-pulse", "pulse " + std::to_string(n));
        if (n == 3) w.add("partial-page", "page");
    }
    EXPECT_EQ(w.total(), 26u);
    EXPECT_EQ(w.count("short-pulse"), 25u);
    EXPECT_EQ(w.count("partial-page"), 1u);
    EXPECT_EQ(w.count("write-while-busy"), 0u);
    const std::vector<std::pair<std::string, uint64_t>> counts{{"short-pulse", 25}, {"partial-page", 1}};
    EXPECT_EQ(w.counts(), counts);

    const std::vector<std::string> texts = w.texts();
    ASSERT_EQ(texts.size(), sim::ChipWarnings::kept_per_kind + 1);
    EXPECT_EQ(texts[3], "pulse 3");
    EXPECT_EQ(texts[4], "page") << "kept in the order they came";
    EXPECT_EQ(texts.back(), "pulse " + std::to_string(sim::ChipWarnings::kept_per_kind - 1));
}

TEST(ChipWarnings, each_kind_keeps_its_first_place_and_its_worst_value_and_a_sink_hears_every_one) {
    sim::ChipWarnings w;
    std::vector<std::string> heard;
    w.sink = [&heard](std::string_view kind, const std::string& text) {
        heard.push_back(std::string(kind) + " " + text);
    };
    const uint32_t pulses_us[] = {80, 40, 70, 60};
    for (uint32_t us : pulses_us) {
        const std::string place = "byte " + std::to_string(us);
        w.add("short-pulse", "pulse " + std::to_string(us),
              {"pulse", std::to_string(us) + " us", "at least 95 us", place, 95.0 - us});
    }
    w.add("write-while-busy", "busy at 3 us");
    ASSERT_EQ(w.kinds().size(), 2u);
    const sim::ChipWarnings::Kind& pulse = w.kinds()[0];
    EXPECT_EQ(pulse.count, 4u);
    EXPECT_EQ(pulse.first_place, "byte 80");
    EXPECT_EQ(pulse.worst_value, "40 us");
    EXPECT_EQ(pulse.worst_place, "byte 40");
    EXPECT_EQ(pulse.limit, "at least 95 us");
    const sim::ChipWarnings::Kind& busy = w.kinds()[1];
    EXPECT_FALSE(busy.measured);
    EXPECT_EQ(busy.first_text, "busy at 3 us");
    EXPECT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[1], "short-pulse pulse 40");
}

}  // namespace
