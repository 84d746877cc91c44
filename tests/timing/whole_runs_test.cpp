// The nine programs on whole images, on the slowest and the fastest CPU
// profile, in real mode and under a memory manager: every run ends well
// with no warning, every limit of its chip was checked, and every datasheet
// figure missed is one the model states as missed by design.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "pc98run/chip_placement.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "sim/socket.h"
#include "tests/support/files.h"

#ifndef PC98_DOS_DIR
#error "PC98_DOS_DIR (the build's folder of .COM files) must be defined"
#endif

namespace {

using Names = std::set<std::string>;

struct Program {
    const char* com;
    const char* keys;
    uint32_t image_bytes;  // a file to burn of this size, or the image a reader saves
    bool reads;
    Names limits;     // every limit its chip checks on such a run
    Names by_design;  // those whose datasheet figure it may miss by design
};

const Names reader_limits{"tACC", "tOE"};
// The 27C256's strobe is its CE#: no CE# set-up to it.
const Names eprom_we_limits{"tACC", "tOE", "tPW", "tAS", "tDS", "tOES", "tCES", "tDH"};
const Names eprom_cs_limits{"tACC", "tOE", "tPW", "tAS", "tDS", "tOES", "tDH"};
const Names eprom_design{"tPW", "tAS", "tDS", "tOES", "tCES", "tDH"};

const Program programs[] = {
    {"EPDUMP64.COM", "\r", 8 * 1024, true, reader_limits, {}},
    {"EPDMP128.COM", "\r", 16 * 1024, true, reader_limits, {}},
    {"EPDMP256.COM", "\r", 32 * 1024, true, reader_limits, {}},
    {"EPDMP512.COM", "\r", 64 * 1024, true, reader_limits, {}},
    {"EPROG64.COM", "\r\r", 8 * 1024, false, eprom_we_limits, eprom_design},
    {"EPROG256.COM", "\r\r", 32 * 1024, false, eprom_cs_limits, eprom_design},
    {"BRW1000.COM", "\r\r", 64 * 1024, false, eprom_we_limits, eprom_design},
    {"BRWPAGE.COM", "\r\r\r", 64 * 1024, false, {"tWP", "tWPH", "tDS", "tAH", "tBLC", "tWC", "tEC", "tACC", "tOE"}, {}},
    {"BRWBYTE.COM", "\r\r\r", 64 * 1024, false, {"tWP", "tWPH", "tDS", "tAH", "tBP", "tSCE", "tAA", "tOE"}, {}},
};

struct Case {
    const Program* program;
    const char* cpu;
    bool v86;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.program->com << " " << c.cpu << (c.v86 ? " v86" : ""); }

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name =
        std::string(info.param.program->com) + "_" + info.param.cpu + (info.param.v86 ? "_v86" : "_real");
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Program& p : programs) {
        for (const char* cpu : {sim::slowest_cpu_profile().name, sim::fastest_cpu_profile().name}) {
            for (bool v86 : {false, true}) cases.push_back({&p, cpu, v86});
        }
    }
    return cases;
}

std::string pattern(uint32_t bytes) {
    std::string s(bytes, '\0');
    for (uint32_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 5 + (i >> 7)) & 0xFF);
    return s;
}

class WholeRunOnProfile : public testing::TestWithParam<Case> {
protected:
    const testing_support::TempFolder scratch_;
    const std::filesystem::path& drive_ = scratch_.path();
};

TEST_P(WholeRunOnProfile, ends_well_with_every_limit_met_or_missed_by_design) {
    const Program& p = *GetParam().program;
    const std::string file = p.reads ? "OUT.BIN" : "IMAGE.BIN";
    const std::string image = pattern(p.image_bytes);
    if (!p.reads) testing_support::write_bytes(drive_ / file, image);

    std::vector<std::string> words = {"--drive", drive_.string(), "--keys", p.keys, "--cpu", GetParam().cpu};
    if (GetParam().v86) words.push_back("--v86");
    words.push_back(std::string(PC98_DOS_DIR) + "/" + p.com);
    words.push_back(file);
    const pc98run::CommandLine line = pc98run::parse_command_line(words);
    ASSERT_EQ(line.error, "");
    std::unique_ptr<sim::Machine> machine = pc98run::build_machine(line.options);
    const pc98run::ComRunResult result = pc98run::run_com(*machine, pc98run::read_file_bytes(line.options.program),
                                                          line.options.args, pc98run::RunLimits{});
    ASSERT_EQ(result.exit_code, 0) << result.error;

    sim::ChipModel& chip = pc98run::chip_socket(*machine, line.options).chip();
    EXPECT_TRUE(chip.report().warnings.empty()) << testing::PrintToString(chip.report().warnings.texts());
    if (p.reads) {
        const sim::ChipArray& contents = chip.contents();
        EXPECT_EQ(testing_support::read_text(drive_ / file), std::string(contents.begin(), contents.end()));
    } else {
        const sim::ChipArray& contents = chip.contents();
        EXPECT_EQ(std::string(contents.begin(), contents.begin() + image.size()), image);
    }

    Names checked, missed;
    std::set<const sim::TimingLimit*> limits_missed;  // a name may stand for two limits (tPW)
    for (const sim::TimingRecord::Margin& m : chip.report().timing.margins()) {
        const std::string name(m.limit->name);
        checked.insert(name);
        if (m.spare_ns < 0) {
            EXPECT_TRUE(m.design_given) << name;
            missed.insert(name);
            limits_missed.insert(m.limit);
        }
    }
    EXPECT_EQ(checked, p.limits);
    for (const std::string& name : missed) EXPECT_TRUE(p.by_design.count(name)) << name;
    if (!p.by_design.empty()) {
        EXPECT_TRUE(missed.count("tPW")) << "the long pulse, always";
    }
    EXPECT_EQ(chip.report().timing.design_notes(chip.name()).size(), limits_missed.size());

    const sim::Clock& clock = machine->clock();
    EXPECT_EQ(clock.wait_floor_ns(), machine->stats().wait_writes * machine->config().wait_write_ns);
    EXPECT_GT(machine->now(), clock.wait_floor_ns());
}

INSTANTIATE_TEST_SUITE_P(nine_programs, WholeRunOnProfile, testing::ValuesIn(all_cases()), case_name);

}  // namespace
