// The JEDEC software command set as the flash chip models decode it.
//
// Two pieces shared by every JEDEC model: WriteStrobe turns the socket's
// line changes into write cycles (address latched on WE# falling, data on
// WE# rising, counted only while CE# is active and OE# inactive) and
// measures each against the chip's strobe limits, the data's set-up to WE#
// rising and the address's hold after WE# falling as the chip's pins see
// them (the data valid from when the card drives that byte,
// SocketLines::card_drives_data), and
// CommandDecoder follows the unlock prefix and the command byte:
//
//   5555h:AAh  2AAAh:55h  5555h:cmd
//     cmd A0h  program (the data cycles follow; the model takes them)
//     cmd 90h  product ID entry
//     cmd F0h  reset to array read (F0h alone, at any address, too)
//     cmd 80h  then 5555h:AAh 2AAAh:55h and 5555h:10h (chip erase)
//                                    or SA:30h    (sector erase at SA)
//
// A cycle that does not fit the sequence ends it as `invalid`. A read (the
// OE#-active word 06h that begins each of the toolkit's write cycles) is no
// write and leaves the sequence where it was.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "sim/chip_model.h"

namespace sim::jedec {

// Command cycles decode A0-A14 only, as the datasheets give the addresses.
constexpr uint32_t command_address_mask = 0x7FFF;
constexpr uint32_t unlock_address_1 = 0x5555;
constexpr uint32_t unlock_address_2 = 0x2AAA;
constexpr uint8_t unlock_data_1 = 0xAA;
constexpr uint8_t unlock_data_2 = 0x55;

constexpr uint8_t command_program = 0xA0;
constexpr uint8_t command_id_entry = 0x90;
constexpr uint8_t command_reset = 0xF0;
constexpr uint8_t command_erase_setup = 0x80;
constexpr uint8_t command_chip_erase = 0x10;
constexpr uint8_t command_sector_erase = 0x30;

// One write cycle on the bus.
struct WriteCycle {
    uint32_t address = 0;  // as latched on WE# falling
    uint8_t data = 0;      // as on the lines when WE# rose
    TimeNs fall = 0;
    TimeNs rise = 0;
    bool first = true;       // no write cycle before it
    TimeNs high_before = 0;  // from the previous cycle's rise to this fall
    TimeNs data_set_up = 0;  // from the data valid at the pins to the rise
};

// The write strobe's own limits: low for at least tWP, high between two
// write cycles for at least tWPH, the data set up tDS before WE# rises, the
// address held tAH after it falls. Checked on every cycle, warned by kind.
struct StrobeLimits {
    const TimingLimit& low;           // tWP
    const TimingLimit& high;          // tWPH
    const TimingLimit& data_set_up;   // tDS
    const TimingLimit& address_hold;  // tAH
};

class WriteStrobe {
public:
    // Measures `limits` into `report`, its warnings naming `chip`.
    WriteStrobe(const StrobeLimits& limits, const char* chip, ChipReport& report)
        : low_(limits.low),
          high_(limits.high),
          data_set_up_(limits.data_set_up),
          address_hold_(limits.address_hold),
          chip_(chip),
          report_(report) {}
    WriteStrobe(const WriteStrobe&) = delete;
    WriteStrobe& operator=(const WriteStrobe&) = delete;

    // Feed every change of lines; returns the write cycle this change ends
    // (null: none), valid until the next change. The limits are measured as
    // the change reveals them: the address hold once the address of the
    // last write cycle changes, then the pulse, the high time before it and
    // the data set-up as the cycle ends.
    const WriteCycle* update(const SocketLines& lines, TimeNs now) {
        const bool driven = lines.card_drives_data();
        if (driven && (!data_driven_ || lines.data != data_)) data_since_ = now;
        data_driven_ = driven;
        data_ = lines.data;
        if (holding_address_ && lines.address != cycle_.address) address_released(now);
        const bool strobe = !lines.ce_n && !lines.we_n && lines.oe_n;
        if (strobe) {
            // WE# falling starts a cycle; while it stays low the data lines may change until it rises.
            if (active_)
                cycle_.data = lines.data;
            else
                begin(lines, now);
            return nullptr;
        }
        return active_ ? end(now) : nullptr;
    }
    // WE# is low (with CE# active, OE# inactive): a write is under way.
    bool active() const { return active_; }

private:
    void begin(const SocketLines& lines, TimeNs now);
    const WriteCycle* end(TimeNs now);
    void address_released(TimeNs now);

    TimingRecord::Handle low_, high_, data_set_up_, address_hold_;
    const char* const chip_;
    ChipReport& report_;

    bool active_ = false;
    bool seen_rise_ = false;
    TimeNs last_rise_ = 0;
    WriteCycle cycle_;
    bool data_driven_ = true;  // the lines at power-on: OE# inactive, the card driving 00h
    uint8_t data_ = 0;
    TimeNs data_since_ = 0;
    bool holding_address_ = false;  // the address of the last WE# falling unchanged since
};

// A busy period (write cycle, program or erase) and the limit the first
// write after it is measured against: the chip ignores every write that
// comes sooner.
class BusyWatch {
public:
    void start(const TimingLimit& limit, TimeNs since) {
        limit_ = &limit;
        since_ = since;
        until_ = since + limit.min_ns;
    }
    // A write falling at `fall`: true when the chip is still busy for it, with
    // a warning "write of DDh at AAAAAh while busy, <t> into <what> (<name>); ignored".
    bool too_soon(const WriteCycle& cycle, const char* chip, ChipReport& report) {
        return limit_ && measured_too_soon(cycle, chip, report);
    }
    // When the chip is ready again.
    TimeNs until() const { return until_; }

private:
    bool measured_too_soon(const WriteCycle& cycle, const char* chip, ChipReport& report);

    const TimingLimit* limit_ = nullptr;  // null: nothing to measure
    TimeNs since_ = 0;
    TimeNs until_ = 0;
};

enum class Command {
    none,  // the sequence goes on (or nothing was decoded)
    reset,
    id_entry,
    program,
    chip_erase,
    sector_erase,  // at the address of the cycle that carried 30h
    invalid,
};

class CommandDecoder {
public:
    // How far into a sequence the decoder is.
    enum class Step {
        idle,
        got_aa,        // 5555h:AAh
        got_aa_55,     // ... 2AAAh:55h
        got_80,        // ... 5555h:80h
        got_80_aa,     // ... 5555h:AAh
        got_80_aa_55,  // ... 2AAAh:55h: the erase command byte comes next
    };

    // Takes one write cycle; a finished or broken sequence starts over.
    Command feed(const WriteCycle& cycle);
    void clear() { step_ = Step::idle; }
    Step step() const { return step_; }

private:
    Step step_ = Step::idle;
};

// The status byte a busy chip answers with instead of data: DQ7 is the
// complement of DQ7 of the byte being written (0 while erasing), DQ6 toggles
// on each read. The other bits read 0 (a guess: the datasheets leave them
// undefined). `toggle` is the model's toggle bit; it flips here.
uint8_t busy_status(uint8_t byte_being_written, bool& toggle);

// A warning of `kind`, reading "chip: 1234.5 us: text".
void add_warning(ChipWarnings& warnings, std::string_view kind, const char* chip, TimeNs when, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace sim::jedec
