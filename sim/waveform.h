// A waveform of one boot-ROM socket: a Value Change Dump (IEEE 1364-2001
// section 18) whose time is the virtual clock, one unit a nanosecond.
//
// Scope "socket":
//   A[16:0]      the address lines
//   D_card[7:0]  the data lines as the card drives them; z while it lets go
//                of them (SocketLines::card_drives_data, which the chip
//                models' data set-up and hold are measured by too).
//   D_chip[7:0]  the data lines as the chip drives them, as far as the card
//                saw: z while OE# is inactive (no memory chip drives then);
//                x from a change of lines with OE# active until the card
//                samples the lines; then what the sample found, until the
//                next change. A model is asked only when the card reads,
//                since asking flips a busy flash chip's toggle bit. Both
//                buses holding a value at once is two drivers on the lines.
//   CE_n OE_n WE_n  the control lines (WE_n is an EPROM's PGM#)
//   busy         the chip's internal write or erase cycle, which begins and
//                ends on the chip's own time: between two events the chip is
//                asked every 10 us, and each edge found is placed at its
//                exact time by bisection. A busy period shorter than that
//                step, with no event in it, would not be seen.
// Scope "keyboard":
//   keys         integer: the keys the program has taken so far
//   key[7:0]     the last key taken
//
// Changes at one time are written once, as they stand at the end of it: a
// change that lasts no time is not in the file.
#pragma once

#include <stdint.h>

#include <array>
#include <ostream>
#include <string>

#include "sim/machine.h"
#include "sim/socket.h"

namespace sim {

class Waveform final : public SocketObserver {
public:
    // Writes the header and the lines as they stand at `machine.now()`, then
    // watches `socket` (one of `machine`'s) and the machine's keyboard until
    // finish() or the end of the Waveform (which finishes it), which must come
    // before the machine's.
    Waveform(std::ostream& out, Machine& machine, Socket& socket);
    ~Waveform() override;
    Waveform(const Waveform&) = delete;
    Waveform& operator=(const Waveform&) = delete;

    // Writes what is pending and a last time stamp at `machine.now()`, so the
    // last values last to the end of the run; then stops watching.
    void finish();

    void chip_at(const ChipModel& chip, TimeNs now) override;
    void lines_changed(const SocketLines& lines, TimeNs now) override;
    void chip_sampled(const DataOut& out, TimeNs now) override;

private:
    enum class Level : uint8_t { known, unknown, released };  // a value, x, z
    struct Value {
        Level level = Level::known;
        uint32_t bits = 0;
        bool operator==(const Value&) const = default;
    };
    enum Signal : uint8_t { address, card_data, chip_data, ce_n, oe_n, we_n, busy, keys, key, signal_count };
    struct Track {
        Value now;
        Value written;
    };

    static TimeNs first_time_busy_is(const ChipModel& chip, bool state, TimeNs low, TimeNs high);
    void key_taken(uint8_t key);
    void set(Signal signal, Value value, TimeNs when);
    void flush();
    void pass_on();
    void write_stamp(TimeNs when);
    void write_value(Signal signal, const Value& value);
    void detach();

    std::ostream& out_;
    std::string buffer_;  // what is written and not yet out_'s
    Machine& machine_;
    Socket& socket_;
    bool attached_ = true;
    std::array<Track, signal_count> tracks_{};
    TimeNs pending_since_ = 0;  // the time of the changes not yet written
    TimeNs stamp_written_ = 0;  // the last "#time" in the file
    bool busy_ = false;
    TimeNs busy_known_at_ = 0;
    uint32_t keys_taken_ = 0;
};

}  // namespace sim
