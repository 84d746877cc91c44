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
//   tACC  read access: from the later of the enabling edge and the last
//         address change to the sample               at least 250 ns
//   tPW   programming pulse                           95 us to 105 us
//   tAS   address set-up before the pulse             at least 2 us
//   tDS   data set-up before the pulse                at least 2 us
//   tOES  OE# inactive before the pulse               at least 2 us
// Vpp is supplied beside the socket, so its set-up and recovery are not to
// be seen here; OE#'s is (tOES). On the 27C512 OE# is Vpp and it is not
// programmed at all.
// Where the programs' cycles differ by design, the model follows what
// they follow and notes the difference once per run, not as a warning:
// - the long pulse is 2,200 wait-port writes (about 1.3 ms at 0.6 us a
//   write, nearer 4 ms under a memory manager), in the manner of the older
//   1 ms programming algorithms: the model takes any pulse of 95 us or more
//   and warns only above 78.75 ms, the longest pulse of those algorithms
//   (their overprogram pulse, 3 x 25 ms + 5 %);
// - the 28-pin parts' cycle gives address, data and OE# 1 to 2 wait-port
//   writes before the pulse: the model latches address and data as the
//   pulse starts (a change ends it), so it takes any set-up, and notes the
//   2 us figures.
// A byte whose pulses were all shorter than 95 us takes nothing and is
// warned about (kind "short-pulse"); a pulse over 78.75 ms is warned about
// (kind "tPW"); a read sampled before tACC reads the floating bus and is
// warned about (kind "tACC").
//
// Reading: while the part's read condition holds, the chip drives
// contents[address & (size - 1)] once it has been enabled and addressed for
// tACC (from the later of the enabling edge and the last change of its
// address); before that, and whenever the condition does not hold, the
// data lines float.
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
// short pulses after a long enough one are the programmer's routine (its
// cycle tops every byte up with two) and pass silently.
//
// Faults: `dead` neither drives the data lines nor programs; `stuck_address`
// reads its stuck_bit_mask bits as stuck_bit_value (the array is unchanged).
#include "sim/chips/eprom_27c.h"

#include <stdio.h>

#include <algorithm>
#include <optional>

namespace sim {
namespace {

// Speed grade -250 (guess: the socket does not say which grade sits in it).
constexpr TimingLimit limit_tacc = minimum_limit("tACC", "read access", 250);
// A byte takes only a pulse of at least 95 us: the 100 us nominal pulse
// less its 5 % tolerance. Judged on each byte's longest pulse: the short
// ones after a long one are the programmer's routine.
constexpr TimingLimit limit_tpw_byte = minimum_limit("tPW", "programming pulse of a byte", 95 * ns_per_us);
// Its warnings' kind, as scripts have long counted them.
constexpr std::string_view warning_short_pulse = "short-pulse";
constexpr TimingLimit limit_tpw = design_limit(
    "tPW", "programming pulse", 0, 105 * ns_per_us, 0, 78'750 * ns_per_us,
    "the programs' long pulse follows the older 1 ms algorithms; the model takes any pulse of 95us or more "
    "and warns above 78.75ms, the longest pulse of those algorithms");
constexpr std::string_view latched_set_up =
    "the model latches address and data as the pulse starts and needs OE# inactive only then, so it takes any set-up";
constexpr TimingLimit limit_tas =
    design_limit("tAS", "address set-up before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched_set_up);
constexpr TimingLimit limit_tds =
    design_limit("tDS", "data set-up before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched_set_up);
constexpr TimingLimit limit_toes =
    design_limit("tOES", "OE# inactive before the pulse", 2 * ns_per_us, no_maximum, 0, no_maximum, latched_set_up);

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
constexpr EpromPart part_27c256_seated = {"27c256", "27C256", 32 * 1024, ReadEnable::ce_and_oe,
                                          ProgramStrobe::none};
constexpr EpromPart part_27c512 = {"27c512", "27C512", 64 * 1024, ReadEnable::ce_and_oe, ProgramStrobe::none};
constexpr EpromPart part_27c1000 = {"27c1000", "27C1000", 128 * 1024, ReadEnable::ce_and_oe,
                                    ProgramStrobe::pgm_with_ce};

class Eprom27c final : public ChipModel {
public:
    Eprom27c(const EpromPart& part, const ChipFaults& faults) : ChipModel(part.size_bytes, faults), part_(part) {}

    std::string name() const override { return part_.name; }
    void lines_changed(const SocketLines& lines, TimeNs now) override;
    DataOut data_out(TimeNs now) override;

private:
    bool drives(const SocketLines& lines) const;
    bool strobe(const SocketLines& lines) const;
    void start_pulse(const SocketLines& lines, TimeNs now);
    void end_pulse(TimeNs now);
    void judge_byte();

    const EpromPart& part_;
    SocketLines lines_;  // as last reported

    TimeNs enabled_since_ns_ = 0;  // read condition last became true
    TimeNs address_since_ns_ = 0;  // the chip's address last changed
    // Since when the pulse's inputs have stood; unset while they stand as
    // they did at power-on (set up for ever).
    std::optional<TimeNs> address_set_ns_;
    std::optional<TimeNs> data_set_ns_;
    std::optional<TimeNs> oe_inactive_ns_;

    // The pulse in progress.
    bool in_pulse_ = false;
    TimeNs pulse_start_ns_ = 0;
    uint32_t pulse_cell_ = 0;
    uint8_t pulse_data_ = 0xFF;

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

bool Eprom27c::strobe(const SocketLines& lines) const {
    switch (part_.program_strobe) {
    case ProgramStrobe::none: return false;
    case ProgramStrobe::pgm_with_ce: return !lines.ce_n && lines.oe_n && !lines.we_n;
    case ProgramStrobe::ce_and_we: return !lines.ce_n && !lines.we_n && lines.oe_n;
    }
    return false;
}

void Eprom27c::lines_changed(const SocketLines& lines, TimeNs now) {
    if (faults_.dead) return;
    const SocketLines before = lines_;
    lines_ = lines;
    if (!drives(before) && drives(lines)) enabled_since_ns_ = now;
    if (cell(before.address) != cell(lines.address)) address_since_ns_ = address_set_ns_.emplace(now);
    if (before.data != lines.data) data_set_ns_ = now;
    if (!before.oe_n && lines.oe_n) oe_inactive_ns_ = now;

    const bool same_pulse = strobe(lines) && cell(lines.address) == pulse_cell_ && lines.data == pulse_data_;
    if (in_pulse_ && !same_pulse) end_pulse(now);
    const bool oe_asserted = before.oe_n && !lines.oe_n;
    const bool ce_released = !before.ce_n && lines.ce_n;
    if (oe_asserted || ce_released) judge_byte();
    if (!in_pulse_ && strobe(lines)) start_pulse(lines, now);
}

void Eprom27c::start_pulse(const SocketLines& lines, TimeNs now) {
    const uint32_t at = cell(lines.address);
    if (byte_cell_ && *byte_cell_ != at) judge_byte();
    if (!byte_cell_) byte_cell_ = at;
    if (address_set_ns_) report_.timing.observe(limit_tas, now - *address_set_ns_);
    if (data_set_ns_) report_.timing.observe(limit_tds, now - *data_set_ns_);
    if (oe_inactive_ns_) report_.timing.observe(limit_toes, now - *oe_inactive_ns_);
    in_pulse_ = true;
    pulse_start_ns_ = now;
    pulse_cell_ = at;
    pulse_data_ = lines.data;
}

void Eprom27c::end_pulse(TimeNs now) {
    in_pulse_ = false;
    const TimeNs length_ns = now - pulse_start_ns_;
    byte_longest_pulse_ns_ = std::max(byte_longest_pulse_ns_, length_ns);
    if (report_.timing.check(limit_tpw, length_ns, pulse_cell_, now, part_.label, report_.warnings) ==
        TimingRecord::Verdict::too_long)
        ++timing_warnings_;
    if (length_ns < limit_tpw_byte.min_ns) return;
    contents_[pulse_cell_] &= pulse_data_;
    ++bytes_programmed_;
}

void Eprom27c::judge_byte() {
    if (!byte_cell_) return;
    if (report_.timing.observe(limit_tpw_byte, byte_longest_pulse_ns_) == TimingRecord::Verdict::too_short) {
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

DataOut Eprom27c::data_out(TimeNs now) {
    if (faults_.dead || !drives(lines_)) return DataOut{};
    const TimeNs access_ns = now - std::max(enabled_since_ns_, address_since_ns_);
    if (report_.timing.check(limit_tacc, access_ns, lines_.address, now, part_.label, report_.warnings) !=
        TimingRecord::Verdict::met) {
        ++timing_warnings_;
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
