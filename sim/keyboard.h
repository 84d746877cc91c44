// The key queue behind INT 21h 0Ch AL=07h.
//
// Two kinds of keys: those already in the BIOS type-ahead buffer (0Ch
// discards them before it waits), and those pressed later, one each time the
// program waits for a key, so the discard never swallows them.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace sim {

class Keyboard {
public:
    void press_later(std::string keys);  // each pressed when the program next waits (--keys)
    void type_ahead(std::string keys);   // already in the BIOS buffer
    // The host's keys (the terminal, or a redirected standard input), asked
    // when no pressed key is left; nullopt: none.
    std::function<std::optional<uint8_t>()> fallback;
    // Told each time the program waits for a key, before it gets one.
    std::function<void()> on_wait;
    // Told of each key the program takes (for a waveform's markers); may be empty.
    std::function<void(uint8_t key)> on_key_taken;

    // 0Ch AL=07h: discard the type-ahead, then one key; nullopt when no key is left.
    std::optional<uint8_t> flush_and_read();
    size_t keys_left() const { return pressed_.size(); }  // pressed keys not yet read
    size_t type_ahead_left() const { return type_ahead_.size(); }

private:
    std::deque<uint8_t> pressed_;
    std::deque<uint8_t> type_ahead_;
};

}  // namespace sim
