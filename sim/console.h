// The guest's console: standard output and standard error kept apart and in
// one ordered log, and the bytes standard input gives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Channel { out, err };

class Console {
public:
    // Guest output, raw bytes (Shift-JIS, escape sequences and all).
    void write(Channel channel, std::string_view bytes);
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    struct Piece {
        Channel channel;
        std::string bytes;
    };
    // Both streams in order; adjacent writes on one channel are merged.
    const std::vector<Piece>& log() const { return log_; }
    // Live sink (pc98run streams to the host), called on every write.
    std::function<void(Channel, std::string_view)> on_output;

    // Standard input: set_input's bytes first, then input_source (next byte,
    // or -1 at its end).
    void set_input(std::string bytes);
    std::function<int()> input_source;
    int read_input_byte();  // -1 at end of input

private:
    std::string out_;
    std::string err_;
    std::vector<Piece> log_;
    std::string input_;
    size_t input_pos_ = 0;
};

}  // namespace sim
