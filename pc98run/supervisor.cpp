#include "pc98run/supervisor.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc98run/run_com.h"

extern char** environ;

namespace pc98run {

namespace {

constexpr const char* own_standard_error = "/proc/self/fd/2";
// Asked of pc98run from outside: passed on to the child.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How a crash shows: with their default action these end the child, where
// a sanitizer's handler would end it with an exit code of its own, which
// could pass for the guest's.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t out_of_time = 0;

// The child ends its own run at --max-seconds, with its line and its
// files. Should it not (stuck where it cannot look at the time), the
// parent ends it this much later.
constexpr unsigned wall_time_grace_seconds = 5;

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void pass_on(int signal) {
    stop_asked = signal;
    if (child_pid > 0) kill(child_pid, signal);
}

void end_child_out_of_time(int) {
    out_of_time = 1;
    if (child_pid > 0) kill(child_pid, SIGKILL);
}

// The run's bound on wall time, as the child will read it from the same
// words; 0 when there is none (or no run: a bad command line, --help).
unsigned wall_time_bound(char** argv) {
    std::vector<std::string> words;
    for (char** word = argv + 1; *word; ++word) words.emplace_back(*word);
    const CommandLine line = parse_command_line(words);
    return line.error.empty() && line.action == Action::run ? line.options.max_seconds : 0;
}

// The child is pc98run once more, a fresh process image (a forked copy of
// the parent runs the emulation measurably slower), told by this variable
// whose child it is. A value that does not name the parent is no one's.
constexpr const char* parent_variable = "PC98RUN_SUPERVISOR_PID";
constexpr const char* own_executable = "/proc/self/exe";

bool started_by_the_supervisor() {
    const char* parent = getenv(parent_variable);
    if (!parent) return false;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the child goes with its parent
    const bool ours = atol(parent) == static_cast<long>(getppid());
    unsetenv(parent_variable);
    return ours;
}

void become_the_child() {
    // A crash leaves no core behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int signal : crash_signals) handle(signal, SIG_DFL);
}

pid_t start_the_child(char** argv) {
    const std::string marker = std::string(parent_variable) + "=" + std::to_string(getpid());
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    environment.push_back(const_cast<char*>(marker.c_str()));
    environment.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, own_executable, nullptr, nullptr, argv, environment.data()) != 0) return -1;
    return child;
}

// Whether the guest left a line unfinished on standard error, for the
// streams that can say so: a file, whose last byte is at hand.
bool standard_error_mid_line() {
    struct stat status {};
    if (fstat(STDERR_FILENO, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) return false;
    const int file = open(own_standard_error, O_RDONLY);
    if (file < 0) return false;
    char last = '\n';
    const bool read_it = pread(file, &last, 1, status.st_size - 1) == 1;
    close(file);
    return read_it && last != '\n';
}

int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

std::optional<int> supervise(char** argv) {
    if (started_by_the_supervisor()) {
        become_the_child();
        return std::nullopt;
    }
    termios terminal{};
    const bool have_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal) == 0;
    const pid_t child = start_the_child(argv);
    if (child < 0) return std::nullopt;

    child_pid = child;
    for (int signal : stop_signals) handle(signal, pass_on);
    if (const unsigned seconds = wall_time_bound(argv)) {
        handle(SIGALRM, end_child_out_of_time);
        alarm(seconds + wall_time_grace_seconds);
    }
    const int status = wait_for(child);
    alarm(0);
    if (status >= 0 && WIFEXITED(status)) return WEXITSTATUS(status);

    if (have_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    const int signal = status >= 0 ? WTERMSIG(status) : 0;
    if (signal != 0 && signal == stop_asked) {
        // End as asked, by the same signal, as the shell expects of a program
        // it interrupted.
        handle(signal, SIG_DFL);
        raise(signal);
    }
    if (standard_error_mid_line()) fputc('\n', stderr);
    if (out_of_time) {
        fprintf(stderr,
                "pc98run: wall-time limit reached: %u s (--max-seconds), and the emulation did not stop in %u s "
                "more; the run is broken off\n",
                wall_time_bound(argv), wall_time_grace_seconds);
    } else if (signal == 0) {
        fprintf(stderr, "pc98run: lost the emulation's process: %s; the run is broken off\n", strerror(errno));
    } else {
        const char* name = sigabbrev_np(signal);
        fprintf(stderr, "pc98run: the emulation died of SIG%s (%s); the run is broken off\n", name ? name : "?",
                strsignal(signal));
    }
    return broken_run_exit_code;
}

}  // namespace pc98run
