#include "sim/waveform.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "sim/keyboard.h"

namespace sim {

namespace {

constexpr int address_width_bits = 17;
constexpr int data_width_bits = 8;
constexpr int key_count_width_bits = 32;
constexpr char first_identifier = '!';  // identifiers are one printable character each
// How far apart the chip's busy state is looked at between two events: less
// than the shortest busy time of the models (a 20 us byte program), so no
// busy period goes unseen; each edge is then placed to the nanosecond.
constexpr TimeNs busy_look_step_ns = 10'000;
constexpr size_t buffer_flush_bytes = 64 * 1024;  // the changes go out in pieces this large

struct SignalInfo {
    const char* scope;
    const char* type;
    int width_bits;
    const char* name;
};

// In the order of Waveform::Signal, each scope's signals together.
constexpr SignalInfo signal_info[] = {
    {"socket", "wire", address_width_bits, "A"},
    {"socket", "wire", data_width_bits, "D_card"},
    {"socket", "wire", data_width_bits, "D_chip"},
    {"socket", "wire", 1, "CE_n"},
    {"socket", "wire", 1, "OE_n"},
    {"socket", "wire", 1, "WE_n"},
    {"socket", "wire", 1, "busy"},
    {"keyboard", "integer", key_count_width_bits, "keys"},
    {"keyboard", "reg", data_width_bits, "key"},
};

}  // namespace

Waveform::Waveform(std::ostream& out, Machine& machine, Socket& socket)
    : out_(out), machine_(machine), socket_(socket) {
    static_assert(std::size(signal_info) == signal_count);
    const TimeNs now = machine.now();
    out_ << "$version pc98run waveform 1 $end\n"
         << "$comment chip " << socket.chip().name() << " $end\n"
         << "$timescale 1 ns $end\n";
    const char* scope = nullptr;
    for (int s = 0; s < signal_count; ++s) {
        const SignalInfo& info = signal_info[s];
        if (!scope || std::string_view(scope) != info.scope) {
            if (scope) out_ << "$upscope $end\n";
            scope = info.scope;
            out_ << "$scope module " << scope << " $end\n";
        }
        out_ << "$var " << info.type << ' ' << info.width_bits << ' ' << static_cast<char>(first_identifier + s) << ' '
             << info.name;
        if (info.width_bits > 1 && std::string_view(info.type) == "wire") out_ << " [" << info.width_bits - 1 << ":0]";
        out_ << " $end\n";
    }
    out_ << "$upscope $end\n$enddefinitions $end\n";

    pending_since_ = now;
    busy_ = socket.chip().busy(now);
    busy_known_at_ = now;
    lines_changed(socket.lines(), now);
    tracks_[busy].now = {Level::known, busy_};
    tracks_[key].now = {Level::unknown, 0};
    write_stamp(now);
    buffer_ += "$dumpvars\n";
    for (int s = 0; s < signal_count; ++s) {
        Track& track = tracks_[s];
        write_value(static_cast<Signal>(s), track.now);
        track.written = track.now;
    }
    buffer_ += "$end\n";

    socket.add_observer(this);
    machine.keyboard().on_key_taken = [this](uint8_t k) { key_taken(k); };
}

Waveform::~Waveform() { finish(); }

void Waveform::detach() {
    if (!attached_) return;
    attached_ = false;
    socket_.remove_observer(this);
    machine_.keyboard().on_key_taken = nullptr;
}

void Waveform::finish() {
    if (!attached_) return;
    const TimeNs now = machine_.now();
    chip_at(socket_.chip(), now);
    flush();
    if (now > stamp_written_) write_stamp(now);
    pass_on();
    out_.flush();
    detach();
}

void Waveform::chip_at(const ChipModel& chip, TimeNs now) {
    // Nothing happened to the chip since busy_known_at_, but a busy period
    // may have begun or ended (or both) on its own: look at every step.
    TimeNs from = busy_known_at_;
    do {
        const TimeNs to = now - from > busy_look_step_ns ? from + busy_look_step_ns : now;
        const bool is_busy = chip.busy(to);
        if (is_busy != busy_) {
            busy_ = is_busy;
            set(busy, {Level::known, is_busy}, first_time_busy_is(chip, is_busy, from, to));
        }
        from = to;
    } while (from != now);
    busy_known_at_ = now;
}

// The first time in [low, high] at which the chip shows `state`, which it
// shows at `high`, with one edge between.
TimeNs Waveform::first_time_busy_is(const ChipModel& chip, bool state, TimeNs low, TimeNs high) {
    if (chip.busy(low) == state) return low;
    while (high - low > 1) {
        const TimeNs middle = low + (high - low) / 2;
        (chip.busy(middle) == state ? high : low) = middle;
    }
    return high;
}

void Waveform::lines_changed(const SocketLines& lines, TimeNs now) {
    set(address, {Level::known, lines.address}, now);
    set(ce_n, {Level::known, lines.ce_n}, now);
    set(oe_n, {Level::known, lines.oe_n}, now);
    set(we_n, {Level::known, lines.we_n}, now);
    set(card_data, lines.card_drives_data() ? Value{Level::known, lines.data} : Value{Level::released, 0}, now);
    set(chip_data, {lines.oe_n ? Level::released : Level::unknown, 0}, now);
}

void Waveform::chip_sampled(const DataOut& out, TimeNs now) {
    set(chip_data, out.driven ? Value{Level::known, out.value} : Value{Level::released, 0}, now);
}

void Waveform::key_taken(uint8_t k) {
    const TimeNs now = machine_.now();
    chip_at(socket_.chip(), now);
    set(keys, {Level::known, ++keys_taken_}, now);
    set(key, {Level::known, k}, now);
}

void Waveform::set(Signal signal, Value value, TimeNs when) {
    // Events come in time order; a late one joins the changes pending.
    if (when > pending_since_) {
        flush();
        pending_since_ = when;
    }
    tracks_[signal].now = value;
}

void Waveform::flush() {
    for (int s = 0; s < signal_count; ++s) {
        Track& track = tracks_[s];
        if (track.now == track.written) continue;
        if (pending_since_ > stamp_written_) write_stamp(pending_since_);
        write_value(static_cast<Signal>(s), track.now);
        track.written = track.now;
    }
    if (buffer_.size() >= buffer_flush_bytes) pass_on();
}

void Waveform::pass_on() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void Waveform::write_stamp(TimeNs when) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), when);
    buffer_ += '#';
    buffer_.append(digits, end.ptr);
    buffer_ += '\n';
    stamp_written_ = when;
}

void Waveform::write_value(Signal signal, const Value& value) {
    const char id = static_cast<char>(first_identifier + signal);
    const char level_char = value.level == Level::unknown ? 'x' : 'z';
    if (signal_info[signal].width_bits == 1) {
        buffer_ += value.level == Level::known ? static_cast<char>('0' + (value.bits & 1)) : level_char;
    } else {
        // A vector is left-extended with 0 (x, z) from its leftmost digit,
        // so leading zeros are left out.
        buffer_ += 'b';
        if (value.level != Level::known) {
            buffer_ += level_char;
        } else {
            int top = signal_info[signal].width_bits - 1;
            while (top > 0 && !(value.bits >> top & 1)) --top;
            for (int bit = top; bit >= 0; --bit) buffer_ += static_cast<char>('0' + (value.bits >> bit & 1));
        }
        buffer_ += ' ';
    }
    buffer_ += id;
    buffer_ += '\n';
}

}  // namespace sim
