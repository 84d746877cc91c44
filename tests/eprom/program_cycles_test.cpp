// The two programming cycles, each on its own: the exact words and waits
// the bus sees (against the tests' transcription of them, whose counts
// tests/support holds), and the byte the chip takes from them.
#include "eprom/program_cycles.h"

#include "sim/socket.h"
#include "tests/eprom/programmer_rig.h"

namespace eprom_tests {
namespace {

struct CycleCase {
    const char* name;
    Cycle cycle;
    const char* chip;
    uint16_t address;
    uint8_t data;
};

const CycleCase* current_case;

int one_cycle() {
    const CycleCase& c = *current_case;
    if (c.cycle == Cycle::we) {
        eprom_program_byte_we(flash_register(realtek_io_base), c.address, c.data);
    } else {
        eprom_program_byte_cs(flash_register(realtek_io_base), c.address, c.data);
    }
    return 0;
}

class OneCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(OneCycle, writes_its_exact_words_and_waits_and_programs_the_byte) {
    const CycleCase& c = GetParam();
    TestMachine machine;
    machine.chip = c.chip;
    HostRig rig(machine);
    current_case = &c;
    ASSERT_EQ(rig.run(one_cycle).exit_code, 0);

    EXPECT_EQ(trace_lines(rig.trace()), cycle_trace(c.cycle, realtek_io_base, c.address, c.data));

    // One long pulse took; the short ones after it are harmless.
    const std::vector<uint8_t>& chip = rig.chip();
    const size_t cell = c.address % chip.size();
    EXPECT_EQ(chip[cell], c.data);
    for (size_t i = 0; i < chip.size(); ++i) {
        if (i != cell) {
            ASSERT_EQ(chip[i], 0xFF) << "byte " << i;
        }
    }
    EXPECT_TRUE(rig.machine().socket().chip().report().warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(ProgramCycles, OneCycle,
                         ::testing::Values(CycleCase{"we_on_27c64", Cycle::we, "27c64", 0x1234, 0xA5},
                                           // FFh gets the full train, at the top of the 16-bit range.
                                           CycleCase{"we_ffh_at_ffff_on_27c1000", Cycle::we, "27c1000", 0xFFFF, 0xFF},
                                           CycleCase{"we_on_27c1000_upper_bits", Cycle::we, "27c1000", 0x8001, 0x00},
                                           CycleCase{"cs_on_27c256", Cycle::cs, "27c256", 0x1234, 0xA5},
                                           CycleCase{"cs_ffh_at_0_on_27c256", Cycle::cs, "27c256", 0x0000, 0xFF},
                                           CycleCase{"cs_on_27c256_top", Cycle::cs, "27c256", 0x7FFF, 0x5A}),
                         [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace eprom_tests
