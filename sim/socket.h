// The card's 32-pin boot-ROM socket: the lines the card drives, and the chip
// (if any) that sits in it.
//
// The socket passes a change of its lines to the chip with the time of the
// change, and only a change: a register write that leaves every line as it
// was is no event for the chip. An empty socket holds the "none" model,
// which never drives the data lines.
//
// Observers (a waveform recorder, a report) may watch the socket's pins,
// each told in the order it came; without one each change and read costs
// one more branch.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "sim/chip_model.h"

namespace sim {

// Told of everything that happens at the socket's pins, in time order.
class SocketObserver {
public:
    virtual ~SocketObserver() = default;
    // The chip as it stands at `now`: called before and after the chip takes
    // a change of lines, and before each read of its data lines.
    virtual void chip_at(const ChipModel& chip, TimeNs now) = 0;
    virtual void lines_changed(const SocketLines& lines, TimeNs now) = 0;
    // The card sampled the data lines and found the chip driving `out`.
    virtual void chip_sampled(const DataOut& out, TimeNs now) = 0;
};

class Socket {
public:
    Socket();

    // Put `chip` in the socket (null: empty it). The chip sees the lines as
    // they are at that moment.
    void set_chip(std::unique_ptr<ChipModel> chip);
    ChipModel& chip() { return *chip_; }
    const ChipModel& chip() const { return *chip_; }

    // Every card write comes here: a change reaches the chip straight away
    // unless someone watches the socket.
    void drive(const SocketLines& lines, TimeNs now) {
        if (lines == lines_) return;
        lines_ = lines;
        last_change_ = now;
        if (on_first_write || !observers_.empty()) {
            watched_change(now);
            return;
        }
        chip_->lines_changed(lines_, now);
    }
    const SocketLines& lines() const { return lines_; }

    // What the chip drives on D0-D7 at `now`.
    DataOut data_out(TimeNs now) { return observers_.empty() ? chip_->data_out(now) : observed_data_out(now); }

    void add_observer(SocketObserver* observer) { observers_.push_back(observer); }
    void remove_observer(SocketObserver* observer) { std::erase(observers_, observer); }

    // Told once, the first time the lines select the chip with its outputs
    // off (CE# low, OE# high): the hold and strobe words of a write or a
    // programming cycle. A read or a deselected word is no such access.
    std::function<void()> on_first_write;

private:
    void watched_change(TimeNs now);
    DataOut observed_data_out(TimeNs now);

    std::unique_ptr<ChipModel> chip_;
    std::vector<SocketObserver*> observers_;
    SocketLines lines_;
    TimeNs last_change_ = 0;
};

}  // namespace sim
