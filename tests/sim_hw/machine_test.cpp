// Loading a program: the arena, the PSP and the image, as DOS loads a .COM.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/memory.h"

namespace {

TEST(LoadProgram, the_com_owns_all_free_memory_with_its_image_at_100h) {
    for (uint32_t kib : {640u, 512u}) {
        sim::MachineConfig config;
        config.memory_kib = kib;
        sim::Machine machine(config);
        const std::vector<uint8_t> image = {0xB4, 0x4C, 0xCD, 0x21};
        const uint16_t psp = machine.load_program(image, {"A.BIN"});
        EXPECT_EQ(machine.psp_segment(), psp);

        sim::Arena& arena = machine.arena();
        EXPECT_EQ(arena.block_owner(psp), psp);
        EXPECT_EQ(arena.block_end(psp), kib * 64);
        EXPECT_EQ(arena.largest_free(), 0);
        uint16_t largest = 0;
        EXPECT_TRUE(arena.allocate(1, psp, &largest).failed);  // 48h fails until the block shrinks

        sim::Memory& memory = machine.memory();
        for (size_t i = 0; i < image.size(); ++i) {
            EXPECT_EQ(memory.read8(sim::Memory::linear(psp, static_cast<uint16_t>(0x100 + i))), image[i]);
        }
        EXPECT_EQ(memory.read16(sim::Memory::linear(psp, 2)), kib * 64);  // the PSP's memory top
        EXPECT_EQ(memory.read8(sim::Memory::linear(psp, 0x81)), ' ');
    }
}

TEST(LoadProgram, refuses_what_no_com_can_be) {
    sim::Machine machine(sim::MachineConfig{});
    EXPECT_THROW(machine.load_program(std::vector<uint8_t>(0xFF01, 0x90), {}), std::invalid_argument);
    sim::MachineConfig big;
    big.memory_kib = 1024;
    sim::Machine too_much(big);
    EXPECT_THROW(too_much.load_program({}, {}), std::invalid_argument);
}

}  // namespace
