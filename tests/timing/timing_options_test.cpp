// The options of machine time: durations, CPU names, interrupt loads, and
// what they make of the machine's config.
#include <gtest/gtest.h>

#include "pc98run/timing_options.h"

namespace {

using pc98run::TimingOptions;

TEST(ParseDuration, takes_a_number_and_a_unit_and_nothing_else) {
    const struct {
        const char* text;
        std::optional<sim::TimeNs> ns;
    } cases[] = {
        {"10ms", 10'000'000},  {"200us", 200'000}, {"1.5us", 1'500},  {"600ns", 600},
        {"2s", 2'000'000'000}, {"0us", 0},         {".5ms", 500'000}, {"3600s", 3'600'000'000'000},
        {"3601s", {}},         {"10", {}},         {"ms", {}},        {"", {}},
        {"10 ms", {}},         {"10mS", {}},       {"1e3us", {}},     {"-5us", {}},
        {"1.5.3ms", {}},       {"10msx", {}},      {"10m", {}},       {"99999999999999999999999s", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pc98run::parse_duration(c.text), c.ns) << '"' << c.text << '"';
}

TEST(TimingOptionsTest, bad_values_say_what_is_wanted) {
    const struct {
        std::string (*take)(TimingOptions&, std::string_view);
        const char* value;
        const char* why;
    } cases[] = {
        {pc98run::take_cpu, "486", "no CPU profile of that name (see --list-cpus)"},
        {pc98run::take_cpu, "", "no CPU profile of that name (see --list-cpus)"},
        {pc98run::take_irq_load, "10ms", "wants two durations with a colon between, such as 10ms:200us"},
        {pc98run::take_irq_load, "10ms:", "a duration is a number and ns, us, ms or s, at most an hour"},
        {pc98run::take_irq_load, "10ms:200", "a duration is a number and ns, us, ms or s, at most an hour"},
        {pc98run::take_irq_load, "0ms:1us", "the period is 10us to 3600s"},
        {pc98run::take_irq_load, "2ns:1ns", "an interrupt lasts 1us to 1s"},
        {pc98run::take_irq_load, "9999ns:1us", "the period is 10us to 3600s"},
        {pc98run::take_irq_load, "1ms:0us", "an interrupt lasts 1us to 1s"},
        {pc98run::take_irq_load, "1ms:999ns", "an interrupt lasts 1us to 1s"},
        {pc98run::take_irq_load, "1h:1001ms", "a duration is a number and ns, us, ms or s, at most an hour"},
        {pc98run::take_irq_load, "3600s:1001ms", "an interrupt lasts 1us to 1s"},
        {pc98run::take_irq_load, "1ms:1ms", "the interrupt must be shorter than its period"},
        {pc98run::take_irq_at, "5ms:0ns", "an interrupt lasts 1us to 1s"},
        {pc98run::take_irq_at, "3601s:1us", "a duration is a number and ns, us, ms or s, at most an hour"},
        {pc98run::take_irq_at, "5ms;1ms", "wants two durations with a colon between, such as 10ms:200us"},
    };
    for (const auto& c : cases) {
        TimingOptions options;
        EXPECT_EQ(c.take(options, c.value), c.why) << c.value;
        EXPECT_TRUE(options.interrupts.empty());
        EXPECT_EQ(options.cpu, &sim::ideal_cpu_profile());
    }
}

TEST(TimingOptionsTest, loads_add_up_and_make_the_machine_config) {
    TimingOptions options;
    EXPECT_EQ(pc98run::take_cpu(options, "486dx2-66"), "");
    options.v86 = true;
    EXPECT_EQ(pc98run::take_irq_load(options, "10ms:200us"), "");
    EXPECT_EQ(pc98run::take_irq_load(options, "8.3ms:50us"), "");
    EXPECT_EQ(pc98run::take_irq_at(options, "1s:5ms"), "");
    EXPECT_EQ(pc98run::timing_options_problem(options), "");
    EXPECT_EQ(pc98run::describe_timing(options),
              "486dx2-66, virtual-8086 mode, interrupts 10ms:200us 8.3ms:50us at 1000ms:5ms");

    sim::MachineConfig config;
    pc98run::apply_timing_options(options, std::nullopt, config);
    EXPECT_EQ(config.wait_write_ns, 1780u);
    EXPECT_EQ(config.instruction_ps, 53'000u);
    ASSERT_EQ(config.interrupts.size(), 3u);
    EXPECT_EQ(config.interrupts[0].first_ns, 10'000'000u) << "the first tick one period in";
    EXPECT_EQ(config.interrupts[2].period_ns, 0u);
    pc98run::apply_timing_options(options, 700u, config);
    EXPECT_EQ(config.wait_write_ns, 700u) << "--wait-ns wins over the profile";

    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc98run::take_irq_load(options, "1ms:330us"), "");
    EXPECT_EQ(pc98run::timing_options_problem(options), "the interrupt loads together leave the CPU no time");

    // The extremes of every range are taken.
    TimingOptions extremes;
    EXPECT_EQ(pc98run::take_irq_load(extremes, "10us:1us"), "");
    EXPECT_EQ(pc98run::take_irq_load(extremes, "3600s:1s"), "");
    EXPECT_EQ(pc98run::take_irq_at(extremes, "0s:1us"), "");
    EXPECT_EQ(pc98run::take_irq_at(extremes, "3600s:1s"), "");
    EXPECT_EQ(pc98run::timing_options_problem(extremes), "");
}

TEST(TimingOptionsTest, the_cpu_list_names_every_profile) {
    const std::string list = pc98run::cpu_list_text();
    for (const sim::CpuProfile& p : sim::cpu_profiles())
        EXPECT_NE(list.find(std::string(p.name) + " "), std::string::npos);
    EXPECT_NE(list.find("wait port 0.60 us, 1.74 us with --v86"), std::string::npos) << list;
}

}  // namespace
