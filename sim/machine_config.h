// What a virtual PC-98 is built from: its kind, its PCI functions, its drive
// folder, its memory and its time. The machine and each part it owns read
// their share of it.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "sim/timing_limits.h"

namespace sim {

// A resident driver's interrupt: the CPU is taken away for `length_ns` at
// `first_ns` and, when `period_ns` is not 0, every `period_ns` after.
struct InterruptLoad {
    TimeNs first_ns = 0;
    TimeNs period_ns = 0;
    TimeNs length_ns = 0;
};

// How a card wires its boot-ROM socket: a 32-pin socket with every line of
// the flash access register; a 28-pin socket (room for a 27C256 or 27C512
// seated directly: no A16, no WE#); a 32-pin socket whose WE# is tied
// inactive.
enum class SocketWiring : uint8_t { full_32_pin, pins_28, we_inactive };

struct PciFunction {
    uint16_t vendor_id = 0;
    uint16_t device_id = 0;
    uint32_t bar0 = 0;
    SocketWiring socket_wiring = SocketWiring::full_32_pin;
    uint8_t revision_id = 0x10;  // PCI configuration byte 08h, as an RTL8139C gives it
};

enum class MachineKind { pc98, ibm_pc };

// The CPUs of the machines the programs meet, oldest first: what the CPU
// has of the x86 instructions. `later` stands for CPUs none of the
// machines has (an instruction of theirs is invalid on every one).
enum class CpuModel : uint8_t { i386, i486, pentium, later };

// What INT 1Ah AH=B1h finds on a machine without a PCI BIOS: a BIOS that
// answers "function not supported" (AH=81h, CF set), or no handler at all,
// which returns with every register and CF as they were.
enum class NoPciBios { function_not_supported, no_handler };

struct MachineConfig {
    // Conventional memory: the machine's DOS and one 64 KiB program at the
    // least, up to where text VRAM starts.
    static constexpr uint32_t min_memory_kib = 96;
    static constexpr uint32_t max_memory_kib = 640;
    // A wait-port write in real mode on the machines the programs were made for.
    static constexpr uint32_t real_mode_wait_write_ns = 600;

    MachineKind kind = MachineKind::pc98;
    CpuModel cpu = CpuModel::i386;  // the instructions it has (the programs' stated minimum by default)
    bool pci_bios = true;
    NoPciBios no_pci_bios = NoPciBios::function_not_supported;  // how AH=B1h ends without one
    std::vector<PciFunction> pci_functions;                     // in PCI order
    std::filesystem::path drive;                                // the guest's current drive
    uint32_t memory_kib = max_memory_kib;                       // conventional memory
    std::optional<uint64_t> disk_free_bytes;                    // unset: no limit
    // Time (sim/clock.h): all but the wait port's zero is the ideal clock;
    // a CPU profile (sim/cpu_profile.h) sets the times of a real machine.
    uint32_t wait_write_ns = real_mode_wait_write_ns;  // one write to port 5Fh, its OUT included
    uint32_t register_access_ns = 0;                   // a card register access, its IN or OUT included
    uint32_t register_read_extra_ns = 0;               // what a card register read takes more
    uint32_t instruction_ps = 0;                       // every other instruction the CPU emulator counts
    std::vector<InterruptLoad> interrupts;             // resident drivers taking the CPU away
};

}  // namespace sim
