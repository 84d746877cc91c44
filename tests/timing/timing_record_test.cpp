// The record of a run's timing: margins on each side, design-given notes,
// and how durations are spelled in them.
#include <gtest/gtest.h>

#include "sim/timing_limits.h"

namespace {

using sim::TimingRecord;

constexpr sim::TimingLimit tblc = sim::maximum_limit("tBLC", "byte load cycle", 150'000);
constexpr sim::TimingLimit tpw =
    sim::design_limit("tPW", "programming pulse", 95'000, 105'000, 95'000, 78'750'000, "the older algorithms");

TEST(FormatDuration, takes_the_unit_that_reads_best) {
    const struct {
        uint64_t ns;
        const char* text;
    } cases[] = {
        {0, "0ns"},
        {90, "90ns"},
        {999, "999ns"},
        {1'000, "1us"},
        {1'850, "1.9us"},
        {150'000, "150us"},
        {999'940, "999.9us"},
        {1'320'600, "1.3206ms"},
        {9'999'999, "10ms"},
        {78'750'000, "78.75ms"},
        {2'640'000'000, "2640ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::format_duration(c.ns), c.text) << c.ns;
    EXPECT_EQ(sim::format_signed_duration(-1'215'600), "-1.2156ms");
}

TEST(TimingRecordTest, keeps_the_tightest_value_on_each_side_and_its_margin) {
    TimingRecord record;
    for (sim::TimeNs gap : {1'800u, 1'900u, 38'200u, 2'000u})
        EXPECT_EQ(record.observe(tblc, gap), TimingRecord::Verdict::met);
    EXPECT_EQ(record.observe(tblc, 150'001), TimingRecord::Verdict::too_long);
    const std::vector<TimingRecord::Margin> margins = record.margins();
    ASSERT_EQ(margins.size(), 1u);
    EXPECT_TRUE(margins[0].is_max);
    EXPECT_EQ(margins[0].bound_ns, 150'000u);
    EXPECT_EQ(margins[0].worst_ns, 150'001u);
    EXPECT_EQ(margins[0].spare_ns, -1);
    EXPECT_EQ(margins[0].checks, 5u);
    EXPECT_FALSE(margins[0].design_given) << "a miss is no design-given difference";
    EXPECT_EQ(record.seen()[0].misses, 1u);
}

TEST(TimingRecordTest, a_value_between_the_datasheet_and_the_checked_range_is_design_given_and_noted) {
    TimingRecord record;
    EXPECT_EQ(record.observe(tpw, 100'000), TimingRecord::Verdict::met);
    EXPECT_EQ(record.observe(tpw, 1'320'000), TimingRecord::Verdict::design_given);
    EXPECT_EQ(record.observe(tpw, 3'960'000), TimingRecord::Verdict::design_given);
    EXPECT_EQ(record.observe(tpw, 94'999), TimingRecord::Verdict::too_short);
    const std::vector<TimingRecord::Margin> margins = record.margins();
    ASSERT_EQ(margins.size(), 2u);
    EXPECT_EQ(margins[0].spare_ns, -1) << "the minimum side, missed";
    EXPECT_FALSE(margins[0].design_given);
    EXPECT_EQ(margins[1].worst_ns, 3'960'000u);
    EXPECT_EQ(margins[1].spare_ns, 105'000 - 3'960'000);
    EXPECT_TRUE(margins[1].design_given);
    EXPECT_EQ(record.design_notes("27C64"),
              std::vector<std::string>{"27C64: tPW programming pulse 3.96ms by design (2 times); the datasheet gives "
                                       "95us to 105us; the older algorithms"});
}

TEST(TimingRecordTest, check_words_a_warning_of_the_limits_kind) {
    TimingRecord record;
    sim::ChipWarnings warnings;
    record.check(tblc, 150'000, 0x180, 5'000'000, "at29c010a", warnings);
    record.check(tblc, 151'000, 0x181, 5'151'000, "at29c010a", warnings);
    EXPECT_EQ(warnings.count("tBLC"), 1u);
    EXPECT_EQ(warnings.texts(),
              std::vector<std::string>{"at29c010a: 5151.0 us: tBLC byte load cycle at 00181h: 151us, at most 150us"});
}

TEST(TimingRecordTest, many_limits_keep_their_own_entries_in_the_order_first_measured) {
    // More limits than the record's first table holds, first measured in
    // an order unlike their addresses', then again and again.
    std::vector<sim::TimingLimit> limits(40, sim::minimum_limit("tX", "a limit", 100));
    std::vector<size_t> order;
    for (size_t i = 0; i < limits.size(); ++i) order.push_back(i * 17 % limits.size());
    TimingRecord record;
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i : order) record.observe(limits[i], 1'000 * i + pass);
    }
    ASSERT_EQ(record.seen().size(), limits.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const TimingRecord::Seen& seen = record.seen()[k];
        EXPECT_EQ(seen.limit, &limits[order[k]]);
        EXPECT_EQ(seen.checks, 3u);
        EXPECT_EQ(seen.shortest_ns, 1'000 * order[k]);
        EXPECT_EQ(seen.longest_ns, 1'000 * order[k] + 2);
    }
}

TEST(TimingRecordTest, a_handle_measures_into_its_limits_entry_whenever_it_is_first_used) {
    // One limit measured by name before its handle's first use, one first
    // through its handle: both land in one entry each, in the order first measured.
    TimingRecord record;
    TimingRecord::Handle load(tblc), pulse(tpw);
    record.observe(tblc, 2'000);
    EXPECT_EQ(record.observe(pulse, 94'999), TimingRecord::Verdict::too_short);
    EXPECT_EQ(record.observe(load, 151'000), TimingRecord::Verdict::too_long);
    EXPECT_EQ(record.observe(tpw, 1'320'000), TimingRecord::Verdict::design_given);
    EXPECT_EQ(record.observe(pulse, 100'000), TimingRecord::Verdict::met);
    ASSERT_EQ(record.seen().size(), 2u);
    const TimingRecord::Seen& loads = record.seen()[0];
    EXPECT_EQ(loads.limit, &tblc);
    EXPECT_EQ(loads.checks, 2u);
    EXPECT_EQ(loads.longest_ns, 151'000u);
    EXPECT_EQ(loads.misses, 1u);
    const TimingRecord::Seen& pulses = record.seen()[1];
    EXPECT_EQ(pulses.limit, &tpw);
    EXPECT_EQ(pulses.checks, 3u);
    EXPECT_EQ(pulses.shortest_ns, 94'999u);
    EXPECT_EQ(pulses.design_given, 1u);
}

}  // namespace
