// INT 1Ah: the machine probe and the PCI BIOS, register by register.
#include <gtest/gtest.h>

#include "sim/bios.h"
#include "sim/machine.h"
#include "sim/ports.h"
#include "tests/support/test_machine.h"
#include "toolkit/pci_ids.h"

namespace {

using sim::Bios;
using sim::Machine;
using sim::MachineConfig;
using sim::MachineKind;
using sim::Registers;
using sim::ServiceOutcome;
using testing_support::accton_card_at;
using testing_support::realtek_card_at;

constexpr uint8_t int_1a = 0x1A;
constexpr uint32_t pci_signature = 0x20494350;

// Three cards and a function of another kind, in PCI order.
MachineConfig four_functions() {
    MachineConfig config;
    config.pci_functions = {
        realtek_card_at(0x0000E001),   // 0: Realtek
        accton_card_at(0x0000D001),    // 1: Accton
        realtek_card_at(0xFEBF0000),   // 2: Realtek with a memory BAR
        {0x8086, 0x7000, 0x0000C0F1},  // 3: something else
    };
    return config;
}

uint8_t ah(const Registers& r) { return static_cast<uint8_t>(r.eax >> 8); }

bool same(const Registers& a, const Registers& b) {
    return a.eax == b.eax && a.ebx == b.ebx && a.ecx == b.ecx && a.edx == b.edx && a.esi == b.esi && a.edi == b.edi &&
           a.ebp == b.ebp && a.esp == b.esp && a.cs == b.cs && a.ds == b.ds && a.es == b.es && a.ss == b.ss &&
           a.carry == b.carry;
}

Registers call(Machine& machine, Registers regs) {
    const ServiceOutcome outcome = machine.interrupt(int_1a, regs);
    EXPECT_EQ(outcome.kind, ServiceOutcome::Kind::handled) << outcome.message;
    return regs;
}

TEST(PciBios, installation_check_answers_pci_2_10) {
    Machine machine(four_functions());
    Registers in;
    in.eax = 0xB101;
    in.carry = true;
    const Registers out = call(machine, in);
    EXPECT_FALSE(out.carry);
    EXPECT_EQ(out.eax & 0xFFFF, 0x0001u);  // AH=0, AL = configuration mechanism 1
    EXPECT_EQ(out.edx, pci_signature);
    EXPECT_EQ(out.ebx & 0xFFFF, 0x0210u);
    EXPECT_EQ(out.ecx & 0xFF, 0u);  // last bus
}

TEST(PciBios, find_device_answers_the_index_th_match_in_pci_order) {
    struct Case {
        uint16_t device, vendor, index;
        bool found;
        size_t function;   // when found
        uint8_t error_ah;  // when not
    };
    const Case cases[] = {
        {realtek_device_id, realtek_vendor_id, 0, true, 0, 0},
        {realtek_device_id, realtek_vendor_id, 1, true, 2, 0},  // the second Realtek, past the Accton
        {realtek_device_id, realtek_vendor_id, 2, false, 0, Bios::pci_device_not_found},
        {accton_device_id, accton_vendor_id, 0, true, 1, 0},
        {accton_device_id, accton_vendor_id, 1, false, 0, Bios::pci_device_not_found},
        {realtek_device_id, accton_vendor_id, 0, false, 0, Bios::pci_device_not_found},  // IDs must match as a pair
        {0x7000, 0x8086, 0, true, 3, 0},
        {realtek_device_id, 0xFFFF, 0, false, 0, Bios::pci_bad_vendor_id},
    };
    Machine machine(four_functions());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device << " index " << c.index);
        Registers in;
        in.eax = 0xB102;
        in.ecx = c.device;
        in.edx = c.vendor;
        in.esi = c.index;
        in.ebx = 0xABCD;
        const Registers out = call(machine, in);
        EXPECT_EQ(out.carry, !c.found);
        if (c.found) {
            EXPECT_EQ(ah(out), 0);
            EXPECT_EQ(out.ebx, Bios::bus_device_function(c.function));
        } else {
            EXPECT_EQ(ah(out), c.error_ah);
            EXPECT_EQ(out.ebx, 0xABCDu);
        }
    }
}

TEST(PciBios, functions_have_distinct_bus_device_function_numbers) {
    for (size_t i = 0; i < 100; ++i) {
        const uint16_t bdf = Bios::bus_device_function(i);
        EXPECT_EQ(bdf & 7, 0) << i;  // function 0
        if (i < 31) {
            EXPECT_EQ(bdf >> 8, 0) << i;         // bus 0...
            EXPECT_NE((bdf >> 3) & 31, 0) << i;  // ...past the host bridge at device 0
        }
        for (size_t j = 0; j < i; ++j) ASSERT_NE(bdf, Bios::bus_device_function(j)) << i << " " << j;
    }
}

TEST(PciBios, read_config_dword_gives_ids_and_bar0_as_configured) {
    struct Case {
        uint16_t bx;
        uint16_t reg;
        bool ok;
        uint32_t value;    // when ok
        uint8_t error_ah;  // when not
    };
    const Case cases[] = {
        {Bios::bus_device_function(0), 0x10, true, 0x0000E001, 0},
        {Bios::bus_device_function(1), 0x10, true, 0x0000D001, 0},
        {Bios::bus_device_function(2), 0x10, true, 0xFEBF0000, 0},  // memory BAR passed through
        {Bios::bus_device_function(3), 0x10, true, 0x0000C0F1, 0},  // bits 4-7 passed through
        {Bios::bus_device_function(1), 0x00, true, 0x12111113, 0},
        {Bios::bus_device_function(0), 0x04, true, 0, 0},
        {Bios::bus_device_function(0), 0x14, true, 0, 0},
        {Bios::bus_device_function(4), 0x10, false, 0, Bios::pci_device_not_found},
        {0x0000, 0x10, false, 0, Bios::pci_device_not_found},  // the host bridge is not listed
        {Bios::bus_device_function(0), 0x11, false, 0, Bios::pci_bad_register_number},
        {Bios::bus_device_function(0), 0x100, false, 0, Bios::pci_bad_register_number},
    };
    Machine machine(four_functions());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "BX=" << c.bx << " DI=" << c.reg);
        Registers in;
        in.eax = 0xB10A;
        in.ebx = c.bx;
        in.edi = c.reg;
        in.ecx = 0x55555555;
        const Registers out = call(machine, in);
        EXPECT_EQ(out.carry, !c.ok);
        EXPECT_EQ(ah(out), c.ok ? 0 : c.error_ah);
        EXPECT_EQ(out.ecx, c.ok ? c.value : 0x55555555u);
    }
}

TEST(PciBios, absent_bios_sets_carry_and_81h_and_nothing_else) {
    MachineConfig config = four_functions();
    config.pci_bios = false;
    Machine machine(config);
    for (uint32_t ax : {0xB101u, 0xB102u, 0xB10Au}) {
        Registers in;
        in.eax = 0x12340000 | ax;
        in.ebx = 0x1111;
        in.ecx = realtek_device_id;
        in.edx = realtek_vendor_id;
        in.esi = 0;
        in.edi = 0x10;
        Registers out = call(machine, in);
        EXPECT_TRUE(out.carry) << std::hex << ax;
        EXPECT_EQ(out.eax, 0x12348100u | (ax & 0xFF)) << std::hex << ax;
        out.eax = in.eax;
        out.carry = in.carry;
        EXPECT_TRUE(same(out, in)) << std::hex << ax;
    }
}

// A machine with no handler for AH=B1h at all: every register and CF come
// back as they went in, whichever way CF went in.
TEST(PciBios, no_handler_leaves_every_register_and_the_carry_as_they_were) {
    MachineConfig config = four_functions();
    config.pci_bios = false;
    config.no_pci_bios = sim::NoPciBios::no_handler;
    Machine machine(config);
    for (uint32_t ax : {0xB101u, 0xB102u, 0xB10Au}) {
        for (bool carry : {false, true}) {
            Registers in;
            in.eax = 0x12340000 | ax;
            in.ebx = 0x1111;
            in.ecx = realtek_device_id;
            in.edx = realtek_vendor_id;
            in.edi = 0x10;
            in.carry = carry;
            const Registers out = call(machine, in);
            EXPECT_EQ(out.carry, carry) << std::hex << ax;
            EXPECT_TRUE(same(out, in)) << std::hex << ax;
        }
    }
}

TEST(PciBios, functions_not_served_are_reported_by_number) {
    Machine machine(four_functions());
    struct Case {
        uint8_t vector;
        uint32_t eax;
        const char* message;
    };
    const Case cases[] = {
        {int_1a, 0xB103, "INT 1Ah AX=B103h not served"},
        {int_1a, 0xB109, "INT 1Ah AX=B109h not served"},
        {int_1a, 0x0200, "INT 1Ah AH=02h not served"},
        {0x13, 0x0000, "INT 13h not served"},
    };
    for (const Case& c : cases) {
        Registers regs;
        regs.eax = c.eax;
        const ServiceOutcome outcome = machine.interrupt(c.vector, regs);
        EXPECT_EQ(outcome.kind, ServiceOutcome::Kind::unserved);
        EXPECT_EQ(outcome.message, c.message);
    }
}

Registers probe_registers() {
    Registers r;
    r.eax = 0x00000000;
    r.ebx = 0x2222;
    r.ecx = 0xFFFF;
    r.edx = 0x4444;
    r.esi = 0x5555;
    r.edi = 0x6666;
    return r;
}

TEST(MachineProbe, pc98_leaves_every_register_as_it_was) {
    Machine machine(MachineConfig{});
    const Registers in = probe_registers();
    const Registers out = call(machine, in);
    EXPECT_TRUE(same(out, in));
}

TEST(MachineProbe, ibm_pc_returns_ticks_since_midnight_in_cx_dx) {
    MachineConfig config;
    config.kind = MachineKind::ibm_pc;
    config.wait_write_ns = 1000;
    Machine machine(config);
    const Registers first = call(machine, probe_registers());
    // Switched on at noon: 12 h x 3600 s x 18.2065 ticks/s.
    const uint32_t ticks = (first.ecx & 0xFFFF) << 16 | (first.edx & 0xFFFF);
    EXPECT_EQ(first.ecx & 0xFFFF, 0x000Cu);
    EXPECT_NEAR(ticks, 786520, 1);
    EXPECT_EQ(first.eax & 0xFF, 0u);
    EXPECT_EQ(first.ebx, 0x2222u);

    // Ten seconds of wait-port writes later: the timer counts virtual time.
    machine.ports().wait_writes(10'000'000);
    const Registers later = call(machine, probe_registers());
    const uint32_t later_ticks = (later.ecx & 0xFFFF) << 16 | (later.edx & 0xFFFF);
    EXPECT_EQ(later_ticks - ticks, 182u);
}

}  // namespace
