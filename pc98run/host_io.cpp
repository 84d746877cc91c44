#include "pc98run/host_io.h"

#include <stdio.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "pc98run/errors.h"
#include "pc98run/machine_setup.h"
#include "sim/keyboard.h"

namespace pc98run {

namespace {

// The guest's output streams to the host as it comes; the console keeps only
// its end.
constexpr size_t console_window_bytes = 4096;

int byte_from_stdin() {
    unsigned char byte = 0;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

bool same_destination(int a, int b) {
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<uint8_t> key_from_terminal() {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter is CR, as on the PC-98 keyboard
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int byte = byte_from_stdin();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (byte < 0) return std::nullopt;
    return static_cast<uint8_t>(byte);
}

HostIo::HostIo(const RunOptions& options)
    : raw_(options.raw),
      host_keys_(options.host_keys),
      keys_given_(!options.keys.empty()),
      streams_shared_(same_destination(STDOUT_FILENO, STDERR_FILENO)) {
    auto open = [](std::ofstream& file, const std::filesystem::path& path) {
        if (path.empty()) return;
        file.open(path, std::ios::binary | std::ios::trunc);
        if (!file) throw SetupError(unwritable_output_exit_code, "cannot create " + path.string());
    };
    open(out_file_, options.stdout_file);
    open(err_file_, options.stderr_file);
    if (!raw_) {
        out_utf8_ = std::make_unique<ShiftJisToUtf8>();
        err_utf8_ = std::make_unique<ShiftJisToUtf8>();
    }
}

void HostIo::attach(sim::Machine& machine) {
    machine.console().on_output = [this](sim::Channel channel, std::string_view bytes) { write(channel, bytes); };
    machine.console().keep_at_most(console_window_bytes);
    machine.console().input_source = byte_from_stdin;
    if (!host_keys_) return;
    if (!keys_given_ && !isatty(STDIN_FILENO)) {
        // DOS's key functions read a redirected handle 0 as a file: its
        // bytes in order, after and between the lines read from it.
        machine.keyboard().fallback = []() -> std::optional<uint8_t> {
            const int byte = byte_from_stdin();
            if (byte < 0) return std::nullopt;
            return static_cast<uint8_t>(byte);
        };
    } else {
        machine.keyboard().fallback = key_from_terminal;
    }
}

void HostIo::write(sim::Channel channel, std::string_view bytes) {
    const bool to_out = channel == sim::Channel::out;
    std::ofstream& file = to_out ? out_file_ : err_file_;
    if (file.is_open()) {
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.flush();
        return;
    }
    FILE* stream = to_out ? stdout : stderr;
    ShiftJisToUtf8* utf8 = (to_out ? out_utf8_ : err_utf8_).get();
    put(stream, utf8 ? utf8->convert(bytes) : std::string(bytes));
}

void HostIo::finish() {
    if (out_utf8_ && !out_file_.is_open()) put(stdout, out_utf8_->finish());
    if (err_utf8_ && !err_file_.is_open()) put(stderr, err_utf8_->finish());
    for (std::ofstream* file : {&out_file_, &err_file_}) {
        if (file->is_open()) {
            file->close();
            if (!*file) throw SetupError(unwritable_output_exit_code, "cannot write the guest's stream to its file");
        }
    }
}

void HostIo::put(FILE* stream, std::string_view bytes) {
    if (bytes.empty()) return;
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
    if (stream == stderr) last_err_ = bytes.back();
    last_either_ = bytes.back();
}

void HostIo::say(const std::string& text) {
    const char last = streams_shared_ ? last_either_ : last_err_;
    std::string line(last == '\n' ? "" : "\n");
    line += "pc98run: ";
    line += one_line(text);
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    last_err_ = last_either_ = '\n';
}

}  // namespace pc98run
