// 27C-family EPROMs in the 32-pin boot-ROM socket (lines A0-A16, D0-D7,
// CE#, OE#, WE#; all control lines active low).
//
// Wiring of each part in the socket:
//   27C1000  32-pin, seated pin for pin: its CE#, OE# and PGM# are the
//            socket's CE#, OE# and WE#; A0-A16 all reach the chip.
//   27C64    28-pin, in the lower 28 positions through the socket's adapter:
//   27C128   CE# and OE# are the socket's CE# and OE#, PGM# (pin 27) is the
//            socket's WE#. Address lines above the chip's own are not
//            connected, so addresses wrap at the chip's size.
//   27C512   28-pin, CE# and OE# as the 27C64. Its OE# pin doubles as Vpp
//            (OE#/Vpp) and programming needs 12.75 V on it, which a logic
//            line cannot give: in this socket the 27C512 is read only.
//   27C256   28-pin. Its CE# pin doubles as the programming strobe
//            (CE#/PGM#). The adapter pulls that pin low while the socket's
//            OE# is low, or while the socket's CE# and WE# are low together;
//            its OE# is the socket's OE#. So it drives its data whenever OE#
//            is active, whatever the socket's CE# does (its reads are made
//            with CE# inactive), and takes a programming pulse while CE# and
//            WE# are both active with OE# inactive.
//   27C256 in a card's 28-pin socket: seated directly, no gate: CE#/PGM# is
//            the socket's CE#, and its Vpp pin sits in a socket pin (the
//            card's line), so it is read only there, on CE# and OE#.
//   Pin by pin: sim/chips/socket_wiring.cpp.
//   Vpp of the programmable parts is supplied by the user beside the
//   socket, not by a socket line. Guess: the model takes it to be at the
//   programming voltage whenever a pulse comes (the chip cannot tell).
//
// Datasheet timing limits, checked on every cycle. The figures are the
// current 27C64 to 27C1000 datasheets' (read characteristics of the -250
// grade, the slowest commonly sold; programming characteristics of their
// 100 us fast-programming algorithms):
//   tACC  read access: from the later of the address change and CE# active
//         (as the chip's pin sees it) to the sample  at least 250 ns
//   tOE   output enable: from OE# active to the sample at least 100 ns
//   tPW   programming pulse                           95 us to 105 us
//   tAS   address set-up before each pulse            at least 2 us
//   tDS   data set-up before each pulse               at least 2 us
//   tOES  OE# inactive before each pulse              at least 2 us
//   tCES  CE# active before each pulse (parts whose strobe is PGM#)
//                                                     at least 2 us
//   tDH   data hold after the last pulse              at least 2 us
// Each set-up and hold is measured at the chip's pins: the address from its
// last change (of the lines the chip has), the data from when the card
// drives that byte (SocketLines::card_drives_data: not while OE# is active),
// OE# and CE# from their edges; the hold from the PGM# rising edge to the
// first change of the data the chip sees (a new byte, or the card letting
// go of the lines). The address hold tAH is 0 us: nothing to check. Vpp is
// supplied beside the socket, so its set-up and recovery are not to be seen
// here. On the 27C512 OE# is Vpp and it is not programmed at all.
//
// The programming cycles, interval by interval, and what judges each:
//   set-up       CE# active, OE# inactive, address and data on the lines,
//                PGM# high: tAS, tDS, tOES, tCES at the PGM# falling edge.
//   programming pulse  the byte's first pulse (2,200 wait-port writes):
//                tPW.
//   top-up pulse each further pulse at the same address while the lines
//                stand (the 27C64/27C1000 cycle gives two, one wait-port
//                write each, about 1 to 2 us): tPW too, which they are far
//                under by design. They repeat the programming pulse on the
//                same address and data, so they can only add charge to the
//                bits the byte programs; the model lets them program as a
//                pulse of their length would and judges the byte by its
//                longest pulse. The set-ups are measured again at each.
//   gap          PGM# high between two pulses of a byte (two wait-port
//                writes): no datasheet figure applies. The datasheets time
//                PGM# high only through the set-up of the pulse that follows
//                and the hold of the one before, both measured; the model
//                lists the gap with no bound.
//   hold         after the last pulse, until the next byte's word: tDH.
// Where the programs' cycles differ by design, the model follows what
// they follow and notes the difference once per run, not as a warning:
// - the long pulse is 2,200 wait-port writes (about 1.3 ms at 0.6 us a
//   write, nearer 4 ms under a memory manager), in the manner of the older
//   1 ms programming algorithms: the model takes any pulse of 95 us or more
//   and warns only above 78.75 ms, the longest pulse of those algorithms
//   (their overprogram pulse, 3 x 25 ms + 5 %);
// - the top-up pulses are far shorter than tPW: taken at any length, warned
//   only above 78.75 ms as any pulse;
// - the WE# pulse cycle (27C64, 27C128, 27C1000) gives the address two
//   wait-port writes before the pulse, and OE# and the data one: the data
//   reach the pins only with the OE#-inactive word. Its last pulse is
//   followed by three wait-port writes before the next byte's word. The
//   model latches address and data as the pulse starts (a change ends it),
//   so it takes any set-up and any hold, and notes the 2 us figures.
// A byte whose pulses were all shorter than 95 us takes nothing and is
// warned about (kind "short-pulse"); a pulse over 78.75 ms is warned about
// (kind "tPW"); a read sampled before tACC or tOE reads the floating bus and
// is warned about (kinds "tACC", "tOE").
//
// Reading: while the part's read condition holds, the chip drives
// contents[address & (size - 1)] once tACC and tOE have passed; before
// that, and whenever the condition does not hold, the data lines float.
//
// Programming, one state machine per line change:
//   no pulse --strobe active--> pulse at (address, data) since now
//   pulse --strobe inactive, or address or data changed--> no pulse; if it
//        lasted 95 us (tPW), contents[address] &= data (bits only
//        go from 1 to 0). A change of address or data with the strobe
//        still active starts the next pulse at once.
// The pulses at one address since its first pulse make that byte's
// programming. It is judged when it ends: OE# asserted, CE# released, or a
// pulse started at another address. A byte whose pulses were all too short
// programmed nothing and gets one warning line and one timing warning;
// short pulses after a long enough one are the top-up pulses above.
//
// Faults: `dead` neither drives the data lines nor programs; `stuck_address`
// reads its stuck_bit_mask bits as stuck_bit_value (the array is unchanged).
#include "sim/chips/eprom_27c.h"

#include <stdio.h>

#include <algorithm>
#include <optional>

#include "sim/chips/read_access.h"

namespace sim {
namespace {

// Speed grade -250 (guess: the socket does not say which grade sits in it).
constexpr TimingLimit limit_tacc = minimum_limit("tACC", "read access", 250);
constexpr TimingLimit limit_toe = minimum_limit("tOE", "output enable access", 100);
constexpr ReadLimits read_limits{limit_tacc, limit_toe};
// A byte takes only a pulse of at least 95 us: the 100 us nominal pulse
// less its 5 % tolerance. Judged on each byte's longest pulse, so the
// programming pulse's own record keeps the datasheet's maximum alone.
constexpr TimingLimit limit_tpw_byte = minimum_limit("tPW", "programming pulse of a byte", 95 * ns_per_us);
// Its warnings' kind, as scripts have long counted them.
constexpr std::string_view warning_short_pulse = "short-pulse";
constexpr TimeNs longest_pulse_ns = 78'750 * ns_per_us;
constexpr TimingLimit limit_tpw = design_limit(
    "tPW", "programming pulse", 0, 105 * ns_per_us, 0, longest_pulse_ns,
    "the programs' long pulse follows the older 1 ms algorithms; the model takes any pulse of 95us or more "
    "and warns above 78.75ms, the longest pulse of those algorithms");
constexpr TimingLimit limit_tpw_top_up = design_limit(
    "tPW", "top-up pulse", 95 * ns_per_us, 105 * ns_per_us, 0, longest_pulse_ns,
    "the programs top each byte up with short pulses on the address and data of its programming pulse, which "
    "can only add to what that pulse programmed; the model takes any length and warns above 78.75ms");
constexpr TimingLimit limit_gap =
    TimingLimit{"gap", "PGM# high between a byte's pulses", 0, no_maximum, 0, no_maximum, "no datasheet figure"};
constexpr std::string_view latched =
    "the model latches address and data as the pulse starts and needs OE# inactive only then, so it takes any "
    "set-up and hold";
constexpr TimingLimit limit_tas =
    design_limit("tAS", "address set-up before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched);
constexpr TimingLimit limit_tds =
    design_limit("tDS", "data set-up before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched);
constexpr TimingLimit limit_toes =
    design_limit("tOES", "OE# inactive before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched);
constexpr TimingLimit limit_tces =
    design_limit("tCES", "CE# active before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched);
constexpr TimingLimit limit_tdh =
    design_limit("tDH", "data hold after the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched);

enum class ReadEnable {
    ce_and_oe,  // drives while CE# and OE# are both active
    oe_only,    // drives while OE# is active, whatever CE# does
};

enum class ProgramStrobe {
    none,         // cannot be programmed in this socket
    pgm_with_ce,  // WE# (the chip's PGM#) active, CE# active, OE# inactive
    ce_and_we,    // CE# and WE# both active, OE# inactive
};

struct EpromPart {
    const char* name;   // as --chip takes it
    const char* label;  // as the warnings name it
    uint32_t size_bytes;
    ReadEnable read_enable;
    ProgramStrobe program_strobe;
};

constexpr EpromPart part_27c64 = {"27c64", "27C64", 8 * 1024, ReadEnable::ce_and_oe, ProgramStrobe::pgm_with_ce};
constexpr EpromPart part_27c128 = {"27c128", "27C128", 16 * 1024, ReadEnable::ce_and_oe, ProgramStrobe::pgm_with_ce};
constexpr EpromPart part_27c256 = {"27c256", "27C256", 32 * 1024, ReadEnable::oe_only, ProgramStrobe::ce_and_we};
constexpr EpromPart part_27c256_seated = {"27c256", "27C256", 32 * 1024, ReadEnable::ce_and_oe, ProgramStrobe::none};
constexpr EpromPart part_27c512 = {"27c512", "27C512", 64 * 1024, ReadEnable::ce_and_oe, ProgramStrobe::none};
constexpr EpromPart part_27c1000 = {"27c1000", "27C1000", 128 * 1024, ReadEnable::ce_and_oe,
                                    ProgramStrobe::pgm_with_ce};

class Eprom27c final : public ChipModel {
public:
    Eprom27c(const EpromPart& part, const ChipFaults& faults) : ChipModel(part.size_bytes, faults), part_(part) {}

    std::string name() const override { return part_.name; }

private:
    void on_lines_changed(const SocketLines& lines, TimeNs now) override;
    DataOut on_data_out(TimeNs now) override;
    bool drives(const SocketLines& lines) const;
    bool chip_enabled(const SocketLines& lines) const;
    bool strobe(const SocketLines& lines) const;
    void start_pulse(const SocketLines& lines, TimeNs now);
    void end_pulse(TimeNs now);
    void judge_byte();
    void count(TimingRecord::Verdict verdict) {
        if (verdict == TimingRecord::Verdict::too_short || verdict == TimingRecord::Verdict::too_long)
            ++timing_warnings_;
    }

    const EpromPart part_;
    SocketLines lines_;  // as last reported
    ReadAccess read_access_{read_limits, part_.label, report_};
    // The limits measured at every pulse, each straight to its entry in the record.
    TimingRecord::Handle tpw_{limit_tpw}, tpw_top_up_{limit_tpw_top_up}, tpw_byte_{limit_tpw_byte}, gap_{limit_gap};
    TimingRecord::Handle tas_{limit_tas}, tds_{limit_tds}, toes_{limit_toes}, tces_{limit_tces}, tdh_{limit_tdh};

    // Since when the pulse's inputs have stood at the chip's pins; unset
    // while they stand as they did at power-on (set up for ever).
    std::optional<TimeNs> address_set_ns_;
    std::optional<TimeNs> data_set_ns_;  // the card's byte valid on D0-D7
    std::optional<TimeNs> oe_inactive_ns_;
    std::optional<TimeNs> ce_active_ns_;
    // The last PGM# rising edge with the data still as the pulse had it.
    std::optional<TimeNs> data_held_since_ns_;

    // The pulse in progress.
    bool in_pulse_ = false;
    bool top_up_ = false;  // not the byte's first pulse
    TimeNs pulse_start_ns_ = 0;
    uint32_t pulse_cell_ = 0;
    uint8_t pulse_data_ = 0xFF;
    TimeNs last_pulse_end_ns_ = 0;

    // The byte being programmed: its pulses since the first one.
    std::optional<uint32_t> byte_cell_;
    TimeNs byte_longest_pulse_ns_ = 0;

    uint64_t& bytes_programmed_ = report_.counters.add("bytes_programmed");  // pulses long enough
    uint64_t& timing_warnings_ = report_.counters.add("timing_warnings");    // every timing warning
};

bool Eprom27c::drives(const SocketLines& lines) const {
    switch (part_.read_enable) {
    case ReadEnable::ce_and_oe: return !lines.ce_n && !lines.oe_n;
    case ReadEnable::oe_only: return !lines.oe_n;
    }
    return false;
}

// The chip's own CE# pin active: the 27C256's is pulled low by the adapter
// (see the wiring above).
bool Eprom27c::chip_enabled(const SocketLines& lines) const {
    if (part_.read_enable == ReadEnable::oe_only) return !lines.oe_n || (!lines.ce_n && !lines.we_n);
    return !lines.ce_n;
}

bool Eprom27c::strobe(const SocketLines& lines) const {
    switch (part_.program_strobe) {
    case ProgramStrobe::none: return false;
    case ProgramStrobe::pgm_with_ce: return !lines.ce_n && lines.oe_n && !lines.we_n;
    case ProgramStrobe::ce_and_we: return !lines.ce_n && !lines.we_n && lines.oe_n;
    }
    return false;
}

void Eprom27c::on_lines_changed(const SocketLines& lines, TimeNs now) {
    const SocketLines before = lines_;
    lines_ = lines;
    read_access_.update(chip_enabled(lines), !lines.oe_n, cell(lines.address), now);
    if (cell(before.address) != cell(lines.address)) address_set_ns_ = now;
    const bool data_was = before.card_drives_data(), data_is = lines.card_drives_data();
    const bool data_changed = data_was != data_is || (data_is && before.data != lines.data);
    if (data_is && data_changed) data_set_ns_ = now;
    if (!before.oe_n && lines.oe_n) oe_inactive_ns_ = now;
    if (before.ce_n && !lines.ce_n) ce_active_ns_ = now;

    const bool strobing = strobe(lines);
    const bool same_pulse = strobing && cell(lines.address) == pulse_cell_ && lines.data == pulse_data_;
    if (in_pulse_ && !same_pulse) end_pulse(now);
    if (data_changed && data_held_since_ns_) {
        report_.timing.observe(tdh_, now - *data_held_since_ns_);
        data_held_since_ns_.reset();
    }
    const bool oe_asserted = before.oe_n && !lines.oe_n;
    const bool ce_released = !before.ce_n && lines.ce_n;
    if (oe_asserted || ce_released) judge_byte();
    if (!in_pulse_ && strobing) start_pulse(lines, now);
}

void Eprom27c::start_pulse(const SocketLines& lines, TimeNs now) {
    const uint32_t at = cell(lines.address);
    if (byte_cell_ && *byte_cell_ != at) judge_byte();
    top_up_ = byte_cell_.has_value();
    if (top_up_) report_.timing.observe(gap_, now - last_pulse_end_ns_);
    if (!byte_cell_) byte_cell_ = at;
    if (address_set_ns_) report_.timing.observe(tas_, now - *address_set_ns_);
    if (data_set_ns_) report_.timing.observe(tds_, now - *data_set_ns_);
    if (oe_inactive_ns_) report_.timing.observe(toes_, now - *oe_inactive_ns_);
    if (part_.program_strobe == ProgramStrobe::pgm_with_ce && ce_active_ns_)
        report_.timing.observe(tces_, now - *ce_active_ns_);
    in_pulse_ = true;
    pulse_start_ns_ = now;
    pulse_cell_ = at;
    pulse_data_ = lines.data;
}

void Eprom27c::end_pulse(TimeNs now) {
    in_pulse_ = false;
    last_pulse_end_ns_ = now;
    data_held_since_ns_ = now;
    const TimeNs length_ns = now - pulse_start_ns_;
    byte_longest_pulse_ns_ = std::max(byte_longest_pulse_ns_, length_ns);
    count(
        report_.timing.check(top_up_ ? tpw_top_up_ : tpw_, length_ns, pulse_cell_, now, part_.label, report_.warnings));
    if (length_ns < limit_tpw_byte.min_ns) return;
    contents_[pulse_cell_] &= pulse_data_;
    ++bytes_programmed_;
}

void Eprom27c::judge_byte() {
    if (!byte_cell_) return;
    if (report_.timing.observe(tpw_byte_, byte_longest_pulse_ns_) == TimingRecord::Verdict::too_short) {
        char line[96];
        snprintf(line, sizeof line, "%s: byte %04Xh: programming pulse %llu us, needs at least %llu us", part_.label,
                 static_cast<unsigned>(*byte_cell_),
                 static_cast<unsigned long long>(byte_longest_pulse_ns_ / ns_per_us),
                 static_cast<unsigned long long>(limit_tpw_byte.min_ns / ns_per_us));
        char place[16];
        snprintf(place, sizeof place, "byte %04Xh", static_cast<unsigned>(*byte_cell_));
        report_.warnings.add(
            warning_short_pulse, line,
            ChipWarnings::Measure{"programming pulse", std::to_string(byte_longest_pulse_ns_ / ns_per_us) + " us",
                                  "at least " + std::to_string(limit_tpw_byte.min_ns / ns_per_us) + " us", place,
                                  static_cast<double>(limit_tpw_byte.min_ns - byte_longest_pulse_ns_)});
        ++timing_warnings_;
    }
    byte_cell_.reset();
    byte_longest_pulse_ns_ = 0;
}

DataOut Eprom27c::on_data_out(TimeNs now) {
    if (!drives(lines_)) return DataOut{};
    if (const int missed = read_access_.check(lines_.address, now)) {
        timing_warnings_ += static_cast<uint64_t>(missed);
        return DataOut{};
    }
    return DataOut{true, read_cell(lines_.address)};
}

}  // namespace

std::unique_ptr<ChipModel> make_27c64(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c64, faults);
}
std::unique_ptr<ChipModel> make_27c128(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c128, faults);
}
std::unique_ptr<ChipModel> make_27c256(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c256, faults);
}

std::unique_ptr<ChipModel> make_27c256_seated_28_pin(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c256_seated, faults);
}
std::unique_ptr<ChipModel> make_27c512(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c512, faults);
}
std::unique_ptr<ChipModel> make_27c1000(const ChipFaults& faults) {
    return std::make_unique<Eprom27c>(part_27c1000, faults);
}

}  // namespace sim
