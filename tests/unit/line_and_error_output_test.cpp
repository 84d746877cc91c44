// read_line and eprintf over a scripted standard input and a recording of
// DOS writes: the two pieces of platform/common that talk to DOS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

struct FakeDos {
    std::string input;
    size_t input_read = 0;
    bool reads_fail = false;
    std::vector<uint16_t> write_handles;
    std::string written;
};

FakeDos fake;

}  // namespace

// The two DOS services platform/common calls, served from `fake`.
DosStatus dos_read_near(uint16_t handle, char* buffer, uint16_t count) {
    if (handle != dos_standard_input) return DosStatus{true, dos_error_invalid_handle};
    if (fake.reads_fail) return DosStatus{true, dos_error_access_denied};
    uint16_t moved = 0;
    while (moved < count && fake.input_read < fake.input.size()) buffer[moved++] = fake.input[fake.input_read++];
    return DosStatus{false, moved};
}

DosStatus dos_write_near(uint16_t handle, const char* text, uint16_t count) {
    fake.write_handles.push_back(handle);
    fake.written.append(text, count);
    return DosStatus{false, count};
}

namespace {

class PlatformCommonIo : public ::testing::Test {
protected:
    void SetUp() override { fake = FakeDos{}; }
};

struct LineCase {
    const char* input;
    uint16_t size;
    LineStatus status;
    const char* line;  // the buffer's text after the call
    const char* rest;  // what is left of the input
};

TEST_F(PlatformCommonIo, read_line_takes_one_line_and_nothing_after_it) {
    const LineCase cases[] = {
        {"abc\r\nnext\r\n", 16, LineStatus::ok, "abc", "next\r\n"},
        {"abc\nnext", 16, LineStatus::ok, "abc", "next"},
        {"\r\nx", 16, LineStatus::ok, "", "x"},
        {"last", 16, LineStatus::ok, "last", ""},
        {"last\r", 16, LineStatus::ok, "last", ""},
        {"a\rb\r\n", 16, LineStatus::ok, "a\rb", ""},
        {"abc\r\n", 4, LineStatus::ok, "abc", ""},  // exactly size-1 bytes
        {"abcd\r\nnext\n", 4, LineStatus::too_long, "abc", "next\n"},
        {"abcdefgh", 4, LineStatus::too_long, "abc", ""},
        {"abc\r\r\n", 4, LineStatus::too_long, "abc", ""},  // the kept CR does not fit
        {"\n", 1, LineStatus::ok, "", ""},
        {"x\n", 1, LineStatus::too_long, "", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "input [" << c.input << "] size " << c.size);
        fake = FakeDos{};
        fake.input = c.input;
        char buffer[24];
        std::string(sizeof buffer, '#').copy(buffer, sizeof buffer);
        EXPECT_EQ(read_line(buffer, c.size), c.status);
        EXPECT_STREQ(buffer, c.line);
        for (size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
        EXPECT_EQ(fake.input.substr(fake.input_read), c.rest);
    }
}

TEST_F(PlatformCommonIo, end_of_input_leaves_the_buffer_as_it_was) {
    char buffer[8] = "before";
    EXPECT_EQ(read_line(buffer, sizeof buffer), LineStatus::end_of_input);
    EXPECT_STREQ(buffer, "before");

    fake.input = std::string(1, 'x');
    fake.reads_fail = true;  // a failing read is the end of the input too
    EXPECT_EQ(read_line(buffer, sizeof buffer), LineStatus::end_of_input);
    EXPECT_STREQ(buffer, "before");
}

TEST_F(PlatformCommonIo, read_line_with_no_room_writes_nothing) {
    fake.input = "abc\nrest";
    char buffer[4] = "old";
    EXPECT_EQ(read_line(buffer, 0), LineStatus::too_long);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(fake.input.substr(fake.input_read), "rest");
}

TEST_F(PlatformCommonIo, read_line_reads_successive_lines) {
    fake.input = "first\r\nsecond\r\n";
    char buffer[16];
    EXPECT_EQ(read_line(buffer, sizeof buffer), LineStatus::ok);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(read_line(buffer, sizeof buffer), LineStatus::ok);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(read_line(buffer, sizeof buffer), LineStatus::end_of_input);
    EXPECT_STREQ(buffer, "second");
}

TEST_F(PlatformCommonIo, eprintf_writes_its_text_to_standard_error_before_returning) {
    eprintf("I/O base %4.4X, %lu bytes, %s\r\n", 0xE000u, 65536ul, "ok");
    EXPECT_EQ(fake.written, "I/O base E000, 65536 bytes, ok\r\n");
    EXPECT_EQ(fake.write_handles, std::vector<uint16_t>{dos_standard_error});
}

TEST_F(PlatformCommonIo, eprintf_writes_a_long_text_whole_in_pieces) {
    std::string long_text(1000, 'x');
    long_text += "|end";
    eprintf("[%s] [%600d]", long_text.c_str(), -5);
    std::string expected = "[" + long_text + "] [" + std::string(598, ' ') + "-5]";
    EXPECT_EQ(fake.written, expected);
    EXPECT_GT(fake.write_handles.size(), 1u);
    for (uint16_t handle : fake.write_handles) EXPECT_EQ(handle, dos_standard_error);
}

TEST_F(PlatformCommonIo, eprintf_of_an_empty_text_writes_nothing) {
    eprintf("%s", "");
    EXPECT_EQ(fake.written, "");
}

TEST(TextLength, counts_bytes_up_to_the_nul) {
    EXPECT_EQ(text_length(""), 0);
    EXPECT_EQ(text_length("ｴﾗｰ"), 9);  // UTF-8 here; the programs' CP932 text is one byte each
    std::string long_text(65535, 'a');
    EXPECT_EQ(text_length(long_text.c_str()), 65535);
}

}  // namespace
