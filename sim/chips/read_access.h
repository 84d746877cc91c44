// A chip's read access as its datasheet times it: data valid tACC after the
// address (and chip enable) and tOE after OE#, whichever comes later. Every
// model of a datasheet's chip keeps one (the mask ROM, the simplest chip
// that answers, models no access time), fed with the inputs as its own pins
// see them, and asks it at each sample whether the data had time.
#pragma once

#include <stdint.h>

#include "sim/chip_report.h"
#include "sim/timing_limits.h"

namespace sim {

struct ReadLimits {
    const TimingLimit& address;        // tACC: from the later of the address change and CE# active
    const TimingLimit& output_enable;  // tOE: from OE# active
};

class ReadAccess {
public:
    // Measures `limits` into `report`, its warnings naming `chip`.
    ReadAccess(const ReadLimits& limits, const char* chip, ChipReport& report)
        : address_(limits.address), output_enable_(limits.output_enable), chip_(chip), report_(report) {}
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

    // The inputs after a change of lines at `now`: the chip enabled (CE# as
    // its pin sees it), its outputs enabled, the cell its address lines select.
    void update(bool chip_enabled, bool output_enabled, uint32_t cell, TimeNs now) {
        if (chip_enabled && !chip_enabled_) chip_enabled_since_ = now;
        if (output_enabled && !output_enabled_) output_enabled_since_ = now;
        if (cell != cell_) address_since_ = now;
        chip_enabled_ = chip_enabled;
        output_enabled_ = output_enabled;
        cell_ = cell;
    }

    // A sample at `now` while the chip drives: both limits checked, each
    // miss a warning of its kind at `address`. The number of limits missed:
    // when any was, the outputs were not yet valid and the bus still floats.
    int check(uint32_t address, TimeNs now) {
        const TimeNs addressed = address_since_ > chip_enabled_since_ ? address_since_ : chip_enabled_since_;
        TimingRecord& timing = report_.timing;
        int missed = 0;
        if (timing.check(address_, now - addressed, address, now, chip_, report_.warnings) !=
            TimingRecord::Verdict::met)
            ++missed;
        if (timing.check(output_enable_, now - output_enabled_since_, address, now, chip_, report_.warnings) !=
            TimingRecord::Verdict::met)
            ++missed;
        return missed;
    }

private:
    TimingRecord::Handle address_, output_enable_;
    const char* const chip_;
    ChipReport& report_;
    bool chip_enabled_ = false;
    bool output_enabled_ = false;
    uint32_t cell_ = 0;
    TimeNs address_since_ = 0;
    TimeNs chip_enabled_since_ = 0;
    TimeNs output_enabled_since_ = 0;
};

}  // namespace sim
