#include "pc98run/supervisor.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pc98run/run_com.h"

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

// How long after the wall-time bound the parent ends a child that did not
// end its run itself.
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

void become_the_child(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);               // the child goes with its parent
    if (getppid() != parent) _exit(128 + SIGKILL);  // the parent went before it could say so
    // A crash leaves no core behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int signal : crash_signals) handle(signal, SIG_DFL);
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

std::optional<int> supervise(unsigned max_seconds) {
    // The terminal as it was before the child can touch it.
    termios terminal{};
    const bool have_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal) == 0;
    // The child is a copy of this process, forked before any work: the CPU
    // emulator and everything else is loaded once.
    const pid_t parent = getpid();
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        become_the_child(parent);
        return std::nullopt;
    }
    if (child < 0) return std::nullopt;

    child_pid = child;
    for (int signal : stop_signals) handle(signal, pass_on);
    if (max_seconds) {
        handle(SIGALRM, end_child_out_of_time);
        alarm(max_seconds + wall_time_grace_seconds);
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
                max_seconds, wall_time_grace_seconds);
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
