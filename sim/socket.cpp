#include "sim/socket.h"

#include "sim/chips/empty_socket.h"

namespace sim {

Socket::Socket() : chip_(make_empty_socket(ChipFaults{})) {}

void Socket::set_chip(std::unique_ptr<ChipModel> chip) {
    chip_ = chip ? std::move(chip) : make_empty_socket(ChipFaults{});
    if (lines_ != SocketLines{}) chip_->lines_changed(lines_, last_change_);
}

void Socket::drive(const SocketLines& lines, TimeNs now) {
    if (lines == lines_) return;
    lines_ = lines;
    last_change_ = now;
    if (on_first_write && !lines.ce_n && lines.oe_n) {
        const std::function<void()> told = std::move(on_first_write);
        on_first_write = nullptr;
        told();
    }
    if (observers_.empty()) {
        chip_->lines_changed(lines_, now);
        return;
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
