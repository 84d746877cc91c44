// The card's 32-pin boot-ROM socket: the lines the card drives, and the chip
// (if any) that sits in it.
//
// The socket passes a change of its lines to the chip with the time of the
// change, and only a change: a register write that leaves every line as it
// was is no event for the chip. An empty socket holds the "none" model,
// which never drives the data lines.
#pragma once

#include <memory>

#include "sim/chip_model.h"

namespace sim {

class Socket {
public:
    Socket();

    // Put `chip` in the socket (null: empty it). The chip sees the lines as
    // they are at that moment.
    void set_chip(std::unique_ptr<ChipModel> chip);
    ChipModel& chip() { return *chip_; }
    const ChipModel& chip() const { return *chip_; }

    void drive(const SocketLines& lines, TimeNs now);
    const SocketLines& lines() const { return lines_; }

    // What the chip drives on D0-D7 at `now`.
    DataOut data_out(TimeNs now) { return chip_->data_out(now); }

private:
    std::unique_ptr<ChipModel> chip_;
    SocketLines lines_;
    TimeNs last_change_ = 0;
};

}  // namespace sim
