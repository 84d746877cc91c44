#include "sim/socket.h"

#include "sim/chips/empty_socket.h"

namespace sim {

Socket::Socket() : chip_(make_empty_socket(ChipFaults{})) {}

void Socket::set_chip(std::unique_ptr<ChipModel> chip) {
    chip_ = chip ? std::move(chip) : make_empty_socket(ChipFaults{});
    if (lines_ != SocketLines{}) chip_->lines_changed(lines_, last_change_);
}

// The change the lines made, told to whoever watches and to the chip.
void Socket::watched_change(TimeNs now) {
    if (on_first_write && !lines_.ce_n && lines_.oe_n) {
        const std::function<void()> told = std::move(on_first_write);
        on_first_write = nullptr;
        told();
    }
    for (SocketObserver* o : observers_) o->chip_at(*chip_, now);
    chip_->lines_changed(lines_, now);
    for (SocketObserver* o : observers_) {
        o->lines_changed(lines_, now);
        o->chip_at(*chip_, now);
    }
}

DataOut Socket::observed_data_out(TimeNs now) {
    for (SocketObserver* o : observers_) o->chip_at(*chip_, now);
    const DataOut out = chip_->data_out(now);
    for (SocketObserver* o : observers_) o->chip_sampled(out, now);
    return out;
}

}  // namespace sim
