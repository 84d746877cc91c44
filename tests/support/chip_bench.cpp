#include "tests/support/chip_bench.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/test_machine.h"

namespace testing_support {

ChipBench::ChipBench(const std::string& chip_name, const sim::ChipFaults& faults) : card_(realtek_card) {
    std::unique_ptr<sim::ChipModel> chip = sim::make_chip(chip_name, faults);
    if (!chip) throw std::invalid_argument("no chip model " + chip_name);
    card_.socket().set_chip(std::move(chip));
}

ChipBench& ChipBench::word(uint8_t control, uint32_t address, uint8_t data) {
    const bool we_was_active = !card_.socket().lines().we_n;
    card_.write_flash_register(register_word(control, address, data), now_);
    if (we_was_active && card_.socket().lines().we_n) last_we_rise_ = now_;
    return *this;
}

ChipBench& ChipBench::wait(uint64_t writes) { return pass(writes * wait_write_ns); }

ChipBench& ChipBench::pass(sim::TimeNs ns) {
    now_ += ns;
    return *this;
}

uint8_t ChipBench::rom_read_byte(uint32_t address) {
    word(control_read, address, 0).wait(1);
    const uint8_t value = card_.read_data_lines(now_);
    settle_wait();
    return value;
}

uint8_t ChipBench::rom_read_byte_w8(uint32_t address) { return read_and_idle(read_w8, address); }
uint8_t ChipBench::rom_read_byte_w10(uint32_t address) { return read_and_idle(read_w10, address); }

uint8_t ChipBench::rom_read_byte_at(uint32_t address, uint64_t waits) {
    const sim::TimeNs sample_at = last_we_rise_ + waits * wait_write_ns;
    if (sample_at < now_ + wait_write_ns) throw std::logic_error("rom_read_byte_at: that sample time has passed");
    now_ = sample_at - wait_write_ns;
    return rom_read_byte(address);
}

uint8_t ChipBench::read_and_idle(ReadAndIdle read, uint32_t address) {
    word(read.control, address, 0).wait(read.writes_before_sample);
    const uint8_t value = static_cast<uint8_t>(card_.read_flash_register(now_) >> sim::Rtl8139Card::data_shift);
    settle_wait();
    word(control_idle, 0, 0).settle_wait();
    return value;
}

uint64_t stat(const sim::ChipModel& chip, const std::string& name) {
    for (const sim::ChipCounters::Counter& counter : chip.report().counters) {
        if (counter.name == name) return counter.value;
    }
    throw std::logic_error("no statistic " + name);
}

}  // namespace testing_support
