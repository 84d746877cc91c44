#include "sim/chips/jedec_commands.h"

#include <stdarg.h>
#include <stdio.h>

namespace sim::jedec {

void WriteStrobe::begin(const SocketLines& lines, TimeNs now) {
    active_ = true;
    cycle_ = WriteCycle{lines.address, lines.data, now, now, !seen_rise_, seen_rise_ ? now - last_rise_ : 0, 0};
    holding_address_ = true;
}

const WriteCycle* WriteStrobe::end(TimeNs now) {
    // The strobe ends with this change; the data latched is what stood on the
    // lines while it was low (a word that raises WE# and changes D0-D7 at
    // once gives the chip no hold time for the new byte).
    active_ = false;
    cycle_.rise = now;
    cycle_.data_set_up = now - data_since_;
    seen_rise_ = true;
    last_rise_ = now;
    TimingRecord& timing = report_.timing;
    timing.check(low_, cycle_.rise - cycle_.fall, cycle_.address, cycle_.fall, chip_, report_.warnings);
    if (!cycle_.first) timing.check(high_, cycle_.high_before, cycle_.address, cycle_.fall, chip_, report_.warnings);
    timing.check(data_set_up_, cycle_.data_set_up, cycle_.address, cycle_.rise, chip_, report_.warnings);
    return &cycle_;
}

// From the last WE# falling to this change of its address.
void WriteStrobe::address_released(TimeNs now) {
    holding_address_ = false;
    report_.timing.check(address_hold_, now - cycle_.fall, cycle_.address, now, chip_, report_.warnings);
}

bool BusyWatch::measured_too_soon(const WriteCycle& cycle, const char* chip, ChipReport& report) {
    const TimeNs since = cycle.fall - since_;
    if (report.timing.observe(*limit_, since) != TimingRecord::Verdict::too_short) {
        limit_ = nullptr;  // the first write after the busy time: measured once
        return false;
    }
    add_warning(report.warnings, limit_->name, chip, cycle.rise,
                "write of %02Xh at %05Xh while busy, %s into the %.*s (%.*s, %s); ignored", cycle.data, cycle.address,
                format_duration(since).c_str(), static_cast<int>(limit_->what.size()), limit_->what.data(),
                static_cast<int>(limit_->name.size()), limit_->name.data(), format_duration(limit_->min_ns).c_str());
    return true;
}

static bool at(const WriteCycle& cycle, uint32_t address, uint8_t data) {
    return (cycle.address & command_address_mask) == address && cycle.data == data;
}

Command CommandDecoder::feed(const WriteCycle& cycle) {
    const Step step = step_;
    step_ = Step::idle;
    switch (step) {
    case Step::idle:
        if (at(cycle, unlock_address_1, unlock_data_1)) {
            step_ = Step::got_aa;
            return Command::none;
        }
        if (cycle.data == command_reset) return Command::reset;
        return Command::invalid;
    case Step::got_aa:
        if (!at(cycle, unlock_address_2, unlock_data_2)) return Command::invalid;
        step_ = Step::got_aa_55;
        return Command::none;
    case Step::got_aa_55:
        if ((cycle.address & command_address_mask) != unlock_address_1) return Command::invalid;
        switch (cycle.data) {
        case command_program: return Command::program;
        case command_id_entry: return Command::id_entry;
        case command_reset: return Command::reset;
        case command_erase_setup: step_ = Step::got_80; return Command::none;
        default: return Command::invalid;
        }
    case Step::got_80:
        if (!at(cycle, unlock_address_1, unlock_data_1)) return Command::invalid;
        step_ = Step::got_80_aa;
        return Command::none;
    case Step::got_80_aa:
        if (!at(cycle, unlock_address_2, unlock_data_2)) return Command::invalid;
        step_ = Step::got_80_aa_55;
        return Command::none;
    case Step::got_80_aa_55:
        if (at(cycle, unlock_address_1, command_chip_erase)) return Command::chip_erase;
        if (cycle.data == command_sector_erase) return Command::sector_erase;
        return Command::invalid;
    }
    return Command::invalid;
}

uint8_t busy_status(uint8_t byte_being_written, bool& toggle) {
    const uint8_t dq7 = static_cast<uint8_t>(~byte_being_written & 0x80);
    const uint8_t dq6 = toggle ? 0x40 : 0x00;
    toggle = !toggle;
    return dq7 | dq6;
}

void add_warning(ChipWarnings& warnings, std::string_view kind, const char* chip, TimeNs when, const char* format,
                 ...) {
    char text[200];
    const int prefix =
        snprintf(text, sizeof text, "%s: %llu.%llu us: ", chip, static_cast<unsigned long long>(when / ns_per_us),
                 static_cast<unsigned long long>(when % ns_per_us / 100));
    va_list args;
    va_start(args, format);
    vsnprintf(text + prefix, sizeof text - prefix, format, args);
    va_end(args);
    warnings.add(kind, text);
}

}  // namespace sim::jedec
