// What a chip in the boot-ROM socket sees and answers.
//
// The card turns each flash-access-register word into the socket's lines.
// The socket tells its chip about every change of those lines, with the time
// of the change, and asks it what it drives on D0-D7 when the card samples
// the data lines. Control lines are active low, as on the chip's pins.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <type_traits>

#include "sim/chip_array.h"
#include "sim/chip_faults.h"
#include "sim/chip_report.h"
#include "sim/timing_limits.h"

namespace sim {

struct SocketLines {
    uint32_t address = 0;  // A0-A16
    uint8_t data = 0;      // D0-D7 as the card drives them
    bool ce_n = true;      // chip enable, active low
    bool oe_n = true;      // output enable, active low
    bool we_n = true;      // write enable (PGM# on EPROMs), active low

    // Whether the card drives `data` onto D0-D7. It lets go of them while OE#
    // is active, to read the chip (a guess: the controller's pin directions
    // are not documented), so a byte reaches the chip's pins only from the
    // word that raises OE#. The waveform's D_card and the chip models' data
    // set-up and hold both take it from here.
    bool card_drives_data() const { return oe_n; }

    // Every card write asks whether the lines changed: eight bytes without
    // padding, compared at once.
    bool operator==(const SocketLines& other) const {
        uint64_t mine = 0, theirs = 0;
        memcpy(&mine, this, sizeof mine);
        memcpy(&theirs, &other, sizeof theirs);
        return mine == theirs;
    }
};
static_assert(sizeof(SocketLines) == sizeof(uint64_t) && std::has_unique_object_representations_v<SocketLines>);

// A byte on the data lines, or nothing when the chip does not drive them.
struct DataOut {
    bool driven = false;
    uint8_t value = 0xFF;
};

// The interface the socket drives, and what every model shares: its memory
// array, its faults and its report. The socket calls the public three; a
// model answers through the protected virtuals, which a dead chip (the
// `dead` fault) never reaches.
class ChipModel {
public:
    virtual ~ChipModel() = default;
    ChipModel(const ChipModel&) = delete;
    ChipModel& operator=(const ChipModel&) = delete;

    // Model name as pc98run --chip takes it ("27c512", "at29c512", ...).
    virtual std::string name() const = 0;

    // The lines changed to `lines` at time `now`. Called once per change,
    // in time order, with the previous state already seen.
    void lines_changed(const SocketLines& lines, TimeNs now) {
        if (!faults_.dead) on_lines_changed(lines, now);
    }

    // What the chip drives on D0-D7 at `now`, given the lines last reported.
    DataOut data_out(TimeNs now) { return faults_.dead ? DataOut{} : on_data_out(now); }

    // Whether the chip is in an internal write or erase cycle at `now`, given
    // the lines last reported and no event since. Asks nothing of the chip's
    // state machine (unlike data_out, which flips a flash chip's toggle bit):
    // a waveform may call it at any time from the last event on.
    bool busy(TimeNs now) const { return !faults_.dead && on_busy(now); }

    // The memory array (what --rom loads and --save-rom saves): the chip's
    // capacity, blank (FFh) at first; an empty socket has none.
    ChipArray& contents() { return contents_; }
    const ChipArray& contents() const { return contents_; }

    // Everything the model reports on the run: warnings, counts, timing.
    const ChipReport& report() const { return report_; }

protected:
    // `capacity_bytes` is a power of two (or 0: no array).
    ChipModel(uint32_t capacity_bytes, const ChipFaults& faults) : faults_(faults), contents_(capacity_bytes) {}

    // What a live chip does with each call above.
    virtual void on_lines_changed(const SocketLines& lines, TimeNs now) = 0;
    virtual DataOut on_data_out(TimeNs now) = 0;
    virtual bool on_busy(TimeNs now) const {
        (void)now;
        return false;
    }

    // The byte of the JEDEC product ID a read in product-ID mode returns:
    // the vendor code at an even address, the device code at an odd one.
    // The `wrong_id` fault answers its ID in place of the chip's.
    uint8_t product_id_byte(uint8_t vendor_id, uint8_t device_id, uint32_t address) const {
        const uint16_t id = faults_.wrong_id.value_or(static_cast<uint16_t>(device_id << 8 | vendor_id));
        return static_cast<uint8_t>((address & 1) ? id >> 8 : id & 0xFF);
    }

    // The cell an address selects: address lines above the chip's own are
    // not connected, so addresses wrap at its size.
    uint32_t cell(uint32_t address) const { return address & (contents_.size() - 1); }

    // The byte at `address` as a read finds it. The stuck-bit fault is a read
    // fault: the array keeps what was written, the stuck bits read stuck.
    uint8_t read_cell(uint32_t address) const {
        const uint32_t at = cell(address);
        const uint8_t stored = contents_[at];
        if (!faults_.stuck_address || cell(*faults_.stuck_address) != at) return stored;
        return static_cast<uint8_t>(faults_.stuck_bit_value ? (stored | faults_.stuck_bit_mask)
                                                            : (stored & ~faults_.stuck_bit_mask));
    }

    const ChipFaults faults_;
    ChipArray contents_;
    ChipReport report_;
};

}  // namespace sim
