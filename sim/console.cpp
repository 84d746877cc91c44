#include "sim/console.h"

namespace sim {

void Console::write(Channel channel, std::string_view bytes) {
    if (bytes.empty()) return;
    (channel == Channel::out ? out_ : err_).append(bytes);
    if (!log_.empty() && log_.back().channel == channel) {
        log_.back().bytes.append(bytes);
    } else {
        log_.push_back(Piece{channel, std::string(bytes)});
    }
    if (on_output) on_output(channel, bytes);
}

void Console::set_input(std::string bytes) {
    input_ = std::move(bytes);
    input_pos_ = 0;
}

int Console::read_input_byte() {
    if (input_pos_ < input_.size()) return static_cast<unsigned char>(input_[input_pos_++]);
    if (input_source) return input_source();
    return -1;
}

}  // namespace sim
