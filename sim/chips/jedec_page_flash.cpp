// AT29C512 (64 KiB) and AT29C010A (128 KiB): 5 V flash written in 128-byte
// pages through the JEDEC software command set.
//
// Wiring: both are 32-pin parts and sit in the socket pin for pin. The
// AT29C512 has no A16 (its pin 2 is not connected): it ignores the card's A16.
//
// Datasheet timing limits, checked on every cycle (the AT29C512 and
// AT29C010A datasheets, AC write and page mode characteristics); each miss
// is a warning of the limit's kind:
//   tWP   write pulse (WE# low with CE#)              at least  90 ns
//   tWPH  write pulse high, between two write cycles  at least 100 ns
//   tDS   data set-up: from the card driving the byte to WE# rising
//                                                      at least  35 ns
//   tAH   address hold: from WE# falling to the next change of the
//         address                                      at least  50 ns
//   (the other set-ups and holds of a write, tAS tCS tCH tOES tDH tOEH,
//   are 0 ns: nothing to check)
//   tBLC  byte load cycle: from a WE# rising edge of a command sequence or
//         a page write to the next byte's WE# falling  at most  150 us
//   tACC  read access: from the later of the address change and CE#
//         active to the sample                         at least 150 ns
//   tOE   output enable: from OE# active to the sample at least  70 ns
// (the datasheets' longest access times, of the -15 grade, the slowest
// sold; a sample sooner finds the outputs not yet valid: the model leaves
// the bus floating and warns).
//   tWC   write cycle: the chip ignores writes for     10 ms (its maximum)
//   tEC   chip erase: likewise, for                     20 ms
// A load later than tBLC is lost: it comes after the load period ended,
// while the write cycle runs (or, when it was the page's first, after the
// chip went back to array read): its warning names tBLC and the gap.
//
// Datasheet facts:
// - Page write: AAh@5555h 55h@2AAAh A0h@5555h, then 1 to 128 byte loads.
//   Each load must begin (WE# falling) within tBLC of the previous WE#
//   rising (the A0h cycle's, then each load's); when none does, the load
//   period ends and the write cycle starts tBLC after that rising edge.
// - The datasheets' software-protected page write counts the three command
//   bytes among the byte loads of the page write, tBLC apart like the data.
//   The model's reading: every write to these parts is a byte load, and the
//   command bytes of any sequence (page write, chip erase, product ID) are
//   the first loads of their load period. So the window runs from each
//   command byte as from a data byte, and a command byte that falls later
//   than tBLC after the one before finds the load period over and the chip
//   back at array read: the sequence so far is dropped, and the late byte
//   starts afresh (AAh at 5555h begins a new sequence; anything else is a
//   write outside a sequence, ignored). A page write whose AAh->55h or
//   55h->A0h gap is too long thus loads nothing, and its data bytes are
//   ignored. (The other readings: the chip waits for the command bytes
//   indefinitely, which the datasheets' byte-load timing of the command
//   sequence contradicts; or the late byte is written as data, which only a
//   chip without software data protection would do.)
// - The page is given by A7-A16 of the loads.
// - The write cycle erases the page and writes the loaded bytes: a byte of
//   the page that was not loaded ends up FFh.
// - While the write cycle runs, reads return status: DQ7 the complement of
//   DQ7 of the last byte loaded (data polling), DQ6 toggling on each read.
// - Chip erase: AAh 55h 80h AAh 55h 10h, all bytes FFh.
// - Product ID: AAh 55h 90h, then vendor 1Fh at A0 = 0 and the device code at
//   A0 = 1; AAh 55h F0h returns to array read.
// The model is event-driven: a load period or busy time ends when the next
// line change or read shows the time past it, so contents() holds the array
// as of the last bus event (a write the run never waited for is not in it).
// Guesses (the datasheets are silent or the detail does not matter here):
// - Writes outside a command sequence are ignored, as on a chip whose
//   software data protection is on (the state any A0h command leaves it in).
// - The page is the one of the first load; a later load's A7-A16 are ignored
//   (and warned about).
// - A load period that ends with no byte loaded starts no write cycle.
// - Reads during the byte loads return the array.
// - F0h alone also resets; a command given in ID mode works as in array read;
//   ID mode decodes A0 only.
#include "sim/chips/jedec_page_flash.h"

#include <array>
#include <bitset>

#include "sim/chips/jedec_commands.h"
#include "sim/chips/read_access.h"

namespace sim {
namespace {

constexpr TimingLimit limit_twp = minimum_limit("tWP", "write pulse", 90);
constexpr TimingLimit limit_twph = minimum_limit("tWPH", "write pulse high", 100);
constexpr TimingLimit limit_tblc = maximum_limit("tBLC", "byte load cycle", 150 * ns_per_us);
constexpr TimingLimit limit_twc = minimum_limit("tWC", "write cycle", 10 * ns_per_ms);
constexpr TimingLimit limit_tec = minimum_limit("tEC", "chip erase", 20 * ns_per_ms);
constexpr TimingLimit limit_flash_tds = minimum_limit("tDS", "data set-up before WE# rises", 35);
constexpr TimingLimit limit_flash_tah = minimum_limit("tAH", "address hold after WE# falls", 50);
constexpr jedec::StrobeLimits strobe_limits{limit_twp, limit_twph, limit_flash_tds, limit_flash_tah};
constexpr TimingLimit limit_flash_tacc = minimum_limit("tACC", "read access", 150);
constexpr TimingLimit limit_flash_toe = minimum_limit("tOE", "output enable access", 70);
constexpr ReadLimits flash_read_limits{limit_flash_tacc, limit_flash_toe};

constexpr uint32_t page_size_bytes = 128;
constexpr uint8_t atmel_vendor_id = 0x1F;
constexpr std::string_view warning_load_outside_page = "load-outside-page";
constexpr std::string_view warning_partial_page = "partial-page";

struct PageFlashPart {
    const char* name;
    uint32_t capacity_bytes;
    uint8_t device_id;
};

constexpr PageFlashPart at29c512_part{"at29c512", 64 * 1024, 0x5D};
constexpr PageFlashPart at29c010a_part{"at29c010a", 128 * 1024, 0xD5};

enum class Mode {
    array_read,  // reads return the array
    product_id,  // reads return the vendor or device code
    page_load,   // after A0h: each write loads one byte of the page
    page_write,  // the internal write cycle: busy, reads return status
    chip_erase,  // busy, reads return status
};

class PageWriteFlash final : public ChipModel {
public:
    PageWriteFlash(const PageFlashPart& part, const ChipFaults& faults)
        : ChipModel(part.capacity_bytes, faults), part_(part) {}

    std::string name() const override { return part_.name; }

private:
    void on_lines_changed(const SocketLines& lines, TimeNs now) override {
        catch_up(now);
        lines_ = lines;
        read_access_.update(!lines.ce_n, !lines.oe_n, cell(lines.address), now);
        if (const jedec::WriteCycle* cycle = strobe_.update(lines, now)) take_write(*cycle);
    }

    DataOut on_data_out(TimeNs now) override {
        catch_up(now);
        if (lines_.ce_n || lines_.oe_n) return {};
        if (read_access_.check(lines_.address, now)) return {};
        switch (mode_) {
        case Mode::page_write:
        case Mode::chip_erase: return {true, jedec::busy_status(byte_being_written_, toggle_)};
        case Mode::product_id: return {true, product_id_byte(atmel_vendor_id, part_.device_id, lines_.address)};
        case Mode::array_read:
        case Mode::page_load: break;
        }
        return {true, read_cell(lines_.address)};
    }

    // What catch_up would make of `now`: a load period past its time-out
    // has become the write cycle.
    bool on_busy(TimeNs now) const override {
        const TimeNs timeout = limit_tblc.max_ns;
        switch (mode_) {
        case Mode::page_write:
        case Mode::chip_erase: return now < busy_.until();
        case Mode::page_load:
            return !strobe_.active() && page_loaded_.any() && now > load_window_start_ + timeout &&
                   now < load_window_start_ + timeout + limit_twc.min_ns;
        case Mode::array_read:
        case Mode::product_id: break;
        }
        return false;
    }

    // Time-outs are not events: settle them when the next event comes.
    void catch_up(TimeNs now) {
        const TimeNs timeout = limit_tblc.max_ns;
        if (mode_ == Mode::page_load && !strobe_.active() && now - load_window_start_ > timeout) {
            end_page_load(load_window_start_ + timeout);
        }
        if ((mode_ == Mode::page_write || mode_ == Mode::chip_erase) && now >= busy_.until()) {
            finish_busy();
        }
    }

    void take_write(const jedec::WriteCycle& cycle) {
        if (late_load(cycle)) return;
        if (busy_.too_soon(cycle, part_.name, report_)) {
            ++writes_while_busy_;
            return;
        }
        if (mode_ == Mode::page_load) {
            report_.timing.observe(tblc_, cycle.fall - load_window_start_);
            load_byte(cycle);
            return;
        }
        if (decoder_.step() != jedec::CommandDecoder::Step::idle) late_command_byte(cycle);
        switch (decoder_.feed(cycle)) {
        case jedec::Command::none: break;
        case jedec::Command::reset: mode_ = Mode::array_read; break;
        case jedec::Command::id_entry: mode_ = Mode::product_id; break;
        case jedec::Command::program:
            mode_ = Mode::page_load;
            page_loaded_.reset();
            load_window_start_ = cycle.rise;
            break;
        case jedec::Command::chip_erase:
            mode_ = Mode::chip_erase;
            busy_.start(limit_tec, cycle.rise);
            byte_being_written_ = 0xFF;
            break;
        case jedec::Command::sector_erase:  // not a command of these parts
        case jedec::Command::invalid: mode_ = Mode::array_read; break;
        }
    }

    // A byte of a command sequence after the first: within tBLC of the one
    // before, or the sequence is dropped and this byte starts afresh.
    void late_command_byte(const jedec::WriteCycle& cycle) {
        if (report_.timing.observe(tblc_, cycle.high_before) != TimingRecord::Verdict::too_long) return;
        jedec::add_warning(report_.warnings, limit_tblc.name, part_.name, cycle.rise,
                           "%.*s: command byte %02Xh at %05Xh %s after the one before, at most %s: the chip had "
                           "left the command sequence and takes this byte as a first one",
                           static_cast<int>(limit_tblc.name.size()), limit_tblc.name.data(), cycle.data, cycle.address,
                           format_duration(cycle.high_before).c_str(), format_duration(limit_tblc.max_ns).c_str());
        decoder_.clear();
    }

    void load_byte(const jedec::WriteCycle& cycle) {
        const uint32_t address = cell(cycle.address);
        const uint32_t page = address & ~(page_size_bytes - 1);
        if (page_loaded_.none()) {
            page_base_ = page;
        } else if (page != page_base_) {
            jedec::add_warning(report_.warnings, warning_load_outside_page, part_.name, cycle.rise,
                               "byte load at %05Xh outside the page at %05Xh being loaded; taken into that page",
                               address, page_base_);
        }
        const uint32_t offset = address & (page_size_bytes - 1);
        page_data_[offset] = cycle.data;
        page_loaded_.set(offset);
        byte_being_written_ = cycle.data;
        load_window_start_ = cycle.rise;
    }

    // The first write after a load period that ended on its own, when it is
    // no command and the page had room: a load that came too late. Lost,
    // with a tBLC warning; true when the chip ignores it for its write cycle.
    bool late_load(const jedec::WriteCycle& cycle) {
        if (!load_ended_) return false;
        load_ended_ = false;
        const bool command = (cycle.address & jedec::command_address_mask) == jedec::unlock_address_1 &&
                             cycle.data == jedec::unlock_data_1;
        if (command || cycle.data == jedec::command_reset || page_loaded_.count() == page_size_bytes) return false;
        const TimeNs gap = cycle.fall - load_window_start_;
        report_.timing.observe(tblc_, gap);
        const bool first = page_loaded_.none();
        jedec::add_warning(report_.warnings, limit_tblc.name, part_.name, cycle.rise,
                           "%.*s: byte load at %05Xh %s after the %s, at most %s: %s",
                           static_cast<int>(limit_tblc.name.size()), limit_tblc.name.data(), cycle.address,
                           format_duration(gap).c_str(), first ? "A0h command" : "previous load",
                           format_duration(limit_tblc.max_ns).c_str(),
                           first ? "the chip had left page writing; no byte of the page is written"
                                 : "the page write had begun; this byte is lost");
        if (mode_ != Mode::page_write) return false;
        ++writes_while_busy_;
        return true;
    }

    void end_page_load(TimeNs when) {
        load_ended_ = true;
        if (page_loaded_.none()) {
            mode_ = Mode::array_read;
            return;
        }
        if (page_loaded_.count() < page_size_bytes) {
            ++partial_pages_;
            jedec::add_warning(report_.warnings, warning_partial_page, part_.name, when,
                               "page at %05Xh written with %u of %u bytes loaded; the others are now FFh", page_base_,
                               static_cast<unsigned>(page_loaded_.count()), page_size_bytes);
        }
        mode_ = Mode::page_write;
        busy_.start(limit_twc, when);
    }

    void finish_busy() {
        if (mode_ == Mode::page_write) {
            for (uint32_t i = 0; i < page_size_bytes; ++i) {
                contents_[page_base_ + i] = page_loaded_[i] ? page_data_[i] : ChipArray::erased_byte;
            }
            ++pages_written_;
            bytes_programmed_ += page_loaded_.count();
        } else {
            ++erases_;
            if (!faults_.erase_never_completes && erases_ > faults_.erases_without_effect) {
                contents_.fill(ChipArray::erased_byte);
            }
        }
        mode_ = Mode::array_read;
    }

    const PageFlashPart part_;

    Mode mode_ = Mode::array_read;
    jedec::WriteStrobe strobe_{strobe_limits, part_.name, report_};
    jedec::CommandDecoder decoder_;
    SocketLines lines_;
    ReadAccess read_access_{flash_read_limits, part_.name, report_};

    // The page being loaded, and the last WE# rising of its load period.
    uint32_t page_base_ = 0;
    std::array<uint8_t, page_size_bytes> page_data_{};
    std::bitset<page_size_bytes> page_loaded_;
    TimeNs load_window_start_ = 0;
    TimingRecord::Handle tblc_{limit_tblc};  // measured at every load

    bool load_ended_ = false;  // the last load period ended on its own; no write since

    // Busy: since when and for how long, and what the status bits answer.
    jedec::BusyWatch busy_;
    uint8_t byte_being_written_ = 0xFF;
    bool toggle_ = false;

    uint64_t& pages_written_ = report_.counters.add("pages_written");
    uint64_t& partial_pages_ = report_.counters.add("partial_pages");
    uint64_t& bytes_programmed_ = report_.counters.add("bytes_programmed");
    uint64_t& erases_ = report_.counters.add("erases");
    uint64_t& writes_while_busy_ = report_.counters.add("writes_while_busy");
};

}  // namespace

std::unique_ptr<ChipModel> make_at29c512(const ChipFaults& faults) {
    return std::make_unique<PageWriteFlash>(at29c512_part, faults);
}

std::unique_ptr<ChipModel> make_at29c010a(const ChipFaults& faults) {
    return std::make_unique<PageWriteFlash>(at29c010a_part, faults);
}

}  // namespace sim
