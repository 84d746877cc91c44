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
    chip_->lines_changed(lines_, now);
}

}  // namespace sim
