#include "sim/cpu_profile.h"

namespace sim {

namespace {

// Where the figures come from.
//
// Wait port 5Fh: about 0.6 us a write in real mode, the time the programs'
// cycles were made for. Under a memory manager (DOS in virtual-8086 mode)
// published measurements on PC-9821 machines give 1.75 to 1.8 us a write,
// and a bus capture of a 486 PC-9821 shows back-to-back writes 1.74 us
// apart: 1.74 us for the 486, 1.78 and 1.75 us for the faster two.
//
// Instructions: the programs' code between wait-port writes is register
// moves, compares, increments, conditional jumps, LOOP and a few calls, in
// 16-bit code where every 32-bit operation carries a prefix. The CPUs'
// instruction timing tables give 1 clock for a register move or compare on
// both the 486 and the Pentium, plus 1 for each prefix on the 486, 3 for a
// taken jump and 6 for LOOP on the 486, 5 to 6 for LOOP on the Pentium,
// which pairs prefixed instructions poorly. That averages about 3 clocks an
// instruction on a 486 (3.5 on the clock-doubled DX2, whose cache misses
// cost twice the core clocks) and about 2 on a Pentium. Estimates: no
// measurement of these programs on those machines was at hand.
//
// IN and OUT to the card: the 486 takes 16 clocks for OUT DX and 14 for IN
// in real mode, 29 and 27 in virtual-8086 mode; the Pentium 12 and 7, and
// 24 and 19. To that comes the PCI I/O cycle through the host bridge, which
// the CPU waits for (PCI does not post I/O writes): about 4 PCI clocks for
// a write and 8 to 10 for a read (address phase, the target's DEVSEL#, its
// wait states before TRDY#), at 25 MHz on a 25 MHz 486 and at 33 MHz on the
// faster machines. Estimates from those clock counts.
//
// Virtual-8086 mode: every IN and OUT is checked against the I/O
// permission map, about 13 clocks more on a 486 and 12 on a Pentium.
constexpr uint32_t real_mode_wait_ns = MachineConfig::real_mode_wait_write_ns;
const std::vector<CpuProfile> profiles = {
    // The ideal clock's CPU is the 386, the programs' stated minimum, so that
    // a program that needs more stops on it in a default dry run.
    {"ideal", "the ideal clock (default): only wait-port writes take time", CpuModel::i386, 0, 0, 0, real_mode_wait_ns,
     1780, 0},
    // 3 clocks at 25 MHz; OUT 16 clocks + 4 PCI clocks, IN 14 + 8; 13 clocks more in V86.
    {"486-25", "PCI PC-9821, 486SX or 486DX at 25 MHz: 120 ns an instruction, card OUT 0.80 us, IN 0.88 us",
     CpuModel::i486, 120'000, 800, 880, real_mode_wait_ns, 1740, 520},
    // 3.5 clocks at 66 MHz; OUT 16 core clocks + 5 bus clocks at 33 MHz, IN 14 + 9; 13 clocks more in V86.
    {"486dx2-66", "PCI PC-9821, 486DX2 at 66 MHz: 53 ns an instruction, card OUT 0.39 us, IN 0.48 us", CpuModel::i486,
     53'000, 390, 480, real_mode_wait_ns, 1780, 200},
    // 2 clocks at 133 MHz; OUT 12 clocks + 6 PCI clocks at 33 MHz, IN 7 + 10; 12 clocks more in V86.
    // A Pentium without MMX.
    {"pentium-133", "PCI PC-9821, Pentium at 133 MHz: 15 ns an instruction, card OUT 0.27 us, IN 0.35 us",
     CpuModel::pentium, 15'000, 270, 350, real_mode_wait_ns, 1750, 90},
};

}  // namespace

const std::vector<CpuProfile>& cpu_profiles() { return profiles; }
const CpuProfile& ideal_cpu_profile() { return profiles.front(); }
const CpuProfile& slowest_cpu_profile() { return profiles[1]; }
const CpuProfile& fastest_cpu_profile() { return profiles.back(); }

const CpuProfile* find_cpu_profile(std::string_view name) {
    for (const CpuProfile& p : profiles) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

const char* cpu_model_name(CpuModel cpu) {
    switch (cpu) {
    case CpuModel::i386: return "386";
    case CpuModel::i486: return "486";
    case CpuModel::pentium: return "Pentium";
    case CpuModel::later: break;
    }
    return "later CPU";
}

void apply_cpu_profile(MachineConfig& config, const CpuProfile& profile, bool v86) {
    const uint32_t io_extra_ns = v86 ? profile.v86_io_extra_ns : 0;
    config.cpu = profile.cpu;
    config.instruction_ps = profile.instruction_ps;
    config.wait_write_ns = v86 ? profile.v86_wait_write_ns : profile.wait_write_ns;
    config.register_access_ns = profile.card_write_ns + io_extra_ns;
    config.register_read_extra_ns = profile.card_read_ns - profile.card_write_ns;
}

}  // namespace sim
