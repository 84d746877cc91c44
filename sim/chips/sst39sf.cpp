// SST39SF010A: 128 KiB 5 V flash, programmed one byte at a time through the
// JEDEC software command set, erased by sector (4 KiB) or as a whole.
//
// Wiring: a 32-pin part; it sits in the socket pin for pin.
//
// Datasheet timing limits, checked on every cycle (the SST39SF010A
// datasheet, AC characteristics); each miss is a warning of its kind:
//   tWP   write pulse (WE# low with CE#)              at least 40 ns
//   tWPH  write pulse high, between two write cycles  at least 30 ns
//   tDS   data set-up: from the card driving the byte to WE# rising
//                                                     at least 30 ns
//   tAH   address hold: from WE# falling to the next change of the
//         address                                     at least 30 ns
//   (tAS tCS tCH tOES tDH are 0 ns: nothing to check. tOEH, OE# high for
//   10 ns after WE# rises before a read, is not checked: every write cycle
//   of the programs ends with a wait-port write, 600 ns or more, before the
//   next word)
//   tBP   byte program: the chip ignores writes for    20 us (its maximum)
//   tSE   sector erase: likewise, for                  25 ms
//   tSCE  chip erase: likewise, for                   100 ms
//   tAA   read access: from the later of the address change and CE#
//         active to the sample                        at least 70 ns
//   tOE   output enable: from OE# active to the sample at least 35 ns
// (the datasheet's longest access times, of the -70 grade, the slowest
// sold; a sample sooner finds the outputs not yet valid: the model leaves
// the bus floating and warns). The SST39SF has no
// time-out between the bytes of a command sequence.
//
// Datasheet facts:
// - Byte program: AAh@5555h 55h@2AAAh A0h@5555h, then one write of the byte
//   at its address; the chip is busy for tBP from WE# rising.
// - Sector erase: AAh 55h 80h AAh 55h, then 30h at an address in the sector;
//   chip erase: the same with 10h at 5555h. Erased bytes read FFh.
// - While busy, reads return status: DQ7 the complement of DQ7 of the byte
//   being programmed (0 while erasing), DQ6 toggling on each read.
// - Product ID: AAh 55h 90h, then vendor BFh at address 0 and device B5h at
//   address 1; AAh 55h F0h, or F0h alone, returns to array read.
// - Programming only turns 1 bits into 0: the byte becomes old AND new.
// The model is event-driven: a load period or busy time ends when the next
// line change or read shows the time past it, so contents() holds the array
// as of the last bus event (a write the run never waited for is not in it).
// Guesses:
// - ID mode decodes A0 only; a command given in ID mode works as in array read.
// - Writes while busy are ignored (and warned about).
#include "sim/chips/sst39sf.h"

#include "sim/chips/jedec_commands.h"
#include "sim/chips/read_access.h"

namespace sim {
namespace {

constexpr TimingLimit limit_twp = minimum_limit("tWP", "write pulse", 40);
constexpr TimingLimit limit_twph = minimum_limit("tWPH", "write pulse high", 30);
constexpr TimingLimit limit_tbp = minimum_limit("tBP", "byte program", 20 * ns_per_us);
constexpr TimingLimit limit_tse = minimum_limit("tSE", "sector erase", 25 * ns_per_ms);
constexpr TimingLimit limit_tsce = minimum_limit("tSCE", "chip erase", 100 * ns_per_ms);
constexpr TimingLimit limit_tds = minimum_limit("tDS", "data set-up before WE# rises", 30);
constexpr TimingLimit limit_tah = minimum_limit("tAH", "address hold after WE# falls", 30);
constexpr jedec::StrobeLimits strobe_limits{limit_twp, limit_twph, limit_tds, limit_tah};
constexpr TimingLimit limit_taa = minimum_limit("tAA", "read access", 70);
constexpr TimingLimit limit_toe = minimum_limit("tOE", "output enable access", 35);
constexpr ReadLimits read_limits{limit_taa, limit_toe};

constexpr const char* model_name = "sst39sf010a";
constexpr uint32_t capacity_bytes = 128 * 1024;
constexpr uint32_t sector_size_bytes = 4 * 1024;
constexpr uint8_t sst_vendor_id = 0xBF;
constexpr uint8_t sst39sf010a_device_id = 0xB5;

enum class Mode {
    array_read,    // reads return the array
    product_id,    // reads return the vendor or device code
    program_data,  // after A0h: the next write is the byte to program
    programming,   // busy, reads return status
    sector_erase,  // busy, reads return status
    chip_erase,    // busy, reads return status
};

class Sst39sf final : public ChipModel {
public:
    explicit Sst39sf(const ChipFaults& faults) : ChipModel(capacity_bytes, faults) {}

    std::string name() const override { return model_name; }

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
        if (busy()) return {true, jedec::busy_status(byte_being_written_, toggle_)};
        if (mode_ == Mode::product_id)
            return {true, product_id_byte(sst_vendor_id, sst39sf010a_device_id, lines_.address)};
        return {true, read_cell(lines_.address)};
    }

    bool on_busy(TimeNs now) const override { return busy() && now < busy_.until(); }

    bool busy() const { return mode_ == Mode::programming || mode_ == Mode::sector_erase || mode_ == Mode::chip_erase; }

    // The end of a busy period is no event: settle it when the next one comes.
    void catch_up(TimeNs now) {
        if (busy() && now >= busy_.until()) finish_busy();
    }

    void take_write(const jedec::WriteCycle& cycle) {
        if (busy_.too_soon(cycle, model_name, report_)) {
            ++writes_while_busy_;
            return;
        }
        if (mode_ == Mode::program_data) {
            target_ = cell(cycle.address);
            byte_being_written_ = cycle.data;
            start_busy(Mode::programming, limit_tbp, cycle.rise);
            return;
        }
        switch (decoder_.feed(cycle)) {
        case jedec::Command::none: break;
        case jedec::Command::reset: mode_ = Mode::array_read; break;
        case jedec::Command::id_entry: mode_ = Mode::product_id; break;
        case jedec::Command::program: mode_ = Mode::program_data; break;
        case jedec::Command::sector_erase:
            target_ = cell(cycle.address) & ~(sector_size_bytes - 1);
            byte_being_written_ = 0xFF;
            start_busy(Mode::sector_erase, limit_tse, cycle.rise);
            break;
        case jedec::Command::chip_erase:
            byte_being_written_ = 0xFF;
            start_busy(Mode::chip_erase, limit_tsce, cycle.rise);
            break;
        case jedec::Command::invalid: mode_ = Mode::array_read; break;
        }
    }

    void start_busy(Mode mode, const TimingLimit& how_long, TimeNs since) {
        mode_ = mode;
        busy_.start(how_long, since);
    }

    void finish_busy() {
        switch (mode_) {
        case Mode::programming:
            contents_[target_] &= byte_being_written_;
            ++bytes_programmed_;
            break;
        case Mode::sector_erase:
            ++sector_erases_;
            if (!faults_.erase_never_completes) erase(target_, sector_size_bytes);
            break;
        case Mode::chip_erase:
            ++erases_;
            if (!faults_.erase_never_completes && erases_ > faults_.erases_without_effect) erase(0, capacity_bytes);
            break;
        case Mode::array_read:
        case Mode::product_id:
        case Mode::program_data: break;
        }
        mode_ = Mode::array_read;
    }

    void erase(uint32_t first, uint32_t count) {
        for (uint32_t a = first; a < first + count; ++a) contents_[a] = ChipArray::erased_byte;
    }

    Mode mode_ = Mode::array_read;
    jedec::WriteStrobe strobe_{strobe_limits, model_name, report_};
    jedec::CommandDecoder decoder_;
    SocketLines lines_;
    ReadAccess read_access_{read_limits, model_name, report_};

    // Busy: what, since when and for how long, and what the status bits answer.
    uint32_t target_ = 0;  // the byte programmed or the first byte of the sector erased
    jedec::BusyWatch busy_;
    uint8_t byte_being_written_ = 0xFF;
    bool toggle_ = false;

    uint64_t& bytes_programmed_ = report_.counters.add("bytes_programmed");
    uint64_t& erases_ = report_.counters.add("erases");
    uint64_t& sector_erases_ = report_.counters.add("sector_erases");
    uint64_t& writes_while_busy_ = report_.counters.add("writes_while_busy");
};

}  // namespace

std::unique_ptr<ChipModel> make_sst39sf010a(const ChipFaults& faults) { return std::make_unique<Sst39sf>(faults); }

}  // namespace sim
