// The console's two streams and their ordered log; the key queue.
#include <gtest/gtest.h>

#include "sim/console.h"
#include "sim/keyboard.h"

namespace {

TEST(ConsoleTest, StreamsApartAndInOneOrderedLog) {
    sim::Console console;
    std::string live;
    console.on_output = [&](sim::Channel c, std::string_view bytes) {
        live += (c == sim::Channel::out ? "o:" : "e:") + std::string(bytes) + ";";
    };
    console.write(sim::Channel::out, "a");
    console.write(sim::Channel::out, "b");
    console.write(sim::Channel::err, "E");
    console.write(sim::Channel::out, "");
    console.write(sim::Channel::out, "c");
    EXPECT_EQ(console.out(), "abc");
    EXPECT_EQ(console.err(), "E");
    ASSERT_EQ(console.log().size(), 3u);
    EXPECT_EQ(console.log()[0].bytes, "ab");
    EXPECT_EQ(console.log()[1].channel, sim::Channel::err);
    EXPECT_EQ(console.log()[2].bytes, "c");
    EXPECT_EQ(live, "o:a;o:b;e:E;o:c;");
}

TEST(ConsoleTest, InputFromTheSetBytesThenTheSource) {
    sim::Console console;
    console.set_input("ab");
    std::string source = "\xFFz";
    size_t at = 0;
    console.input_source = [&]() { return at < source.size() ? static_cast<unsigned char>(source[at++]) : -1; };
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(console.read_input_byte());
    EXPECT_EQ(got, (std::vector<int>{'a', 'b', 0xFF, 'z', -1}));
}

TEST(KeyboardTest, TypeAheadIsDiscardedPressedKeysAreNot) {
    sim::Keyboard keyboard;
    keyboard.type_ahead("nnn");
    keyboard.press_later("y\r");
    EXPECT_EQ(keyboard.flush_and_read(), uint8_t('y'));
    EXPECT_EQ(keyboard.type_ahead_left(), 0u);
    keyboard.type_ahead("n");
    EXPECT_EQ(keyboard.keys_left(), 1u);
    EXPECT_EQ(keyboard.flush_and_read(), uint8_t('\r'));
    EXPECT_EQ(keyboard.flush_and_read(), std::nullopt);
    int asked = 0;
    keyboard.fallback = [&]() -> std::optional<uint8_t> {
        ++asked;
        return uint8_t('\x1b');
    };
    EXPECT_EQ(keyboard.flush_and_read(), uint8_t('\x1b'));
    EXPECT_EQ(asked, 1);
}

}  // namespace
