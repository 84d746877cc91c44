// pc98run's two processes: whatever kills the emulation is one line of
// pc98run's and exit code 70, never a core dump; the guest's streams and
// exit code pass through the parent unchanged; a stop asked of pc98run
// reaches the emulation, and the emulation does not outlive pc98run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "sim/broken_run.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

#ifndef PC98RUN_EXE
#error "PC98RUN_EXE (the pc98run executable) must be defined"
#endif

extern char** environ;

namespace {

using namespace std::chrono_literals;
using tiny_com::Bytes;

constexpr auto patience = 20s;

// mov ah,40h; mov bx,handle; mov cx,5; mov dx,10Fh; int 21h; jmp $; "ready"
Bytes ready_then_forever(uint8_t handle = sim::dos_standard_output) {
    return {0xB4, 0x40, 0xBB, handle, 0x00, 0xB9, 0x05, 0x00, 0xBA, 0x0F,
            0x01, 0xCD, 0x21, 0xEB,   0xFE, 'r',  'e',  'a',  'd',  'y'};
}

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent's process ID of `pid`, from /proc (0: no such process). A
// process that ends while its stat is read fails the read with ESRCH,
// which libstdc++'s filebuf throws: that process is gone too.
pid_t parent_of(pid_t pid) {
    std::string text;
    try {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    const size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return 0;
    char state = 0;
    int ppid = 0;
    if (sscanf(text.c_str() + name_end + 1, " %c %d", &state, &ppid) != 2 || state == 'Z') return 0;
    return ppid;
}

bool running(pid_t pid) { return parent_of(pid) != 0; }

pid_t child_of(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (parent_of(pid) == parent) return pid;
    }
    return 0;
}

template <typename Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class Supervisor : public testing::Test {
protected:
    void SetUp() override {
        // Cores allowed, so that only pc98run itself can keep one from being written.
        getrlimit(RLIMIT_CORE, &saved_core_limit_);
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_CORE, &unlimited) != 0) {
            unlimited.rlim_cur = saved_core_limit_.rlim_max;
            setrlimit(RLIMIT_CORE, &unlimited);
        }
    }
    void TearDown() override { setrlimit(RLIMIT_CORE, &saved_core_limit_); }

    // pc98run on `com`, in the folder, both streams into one file when
    // `merged`, and not waited for.
    pid_t start(const Bytes& com, bool merged = false) {
        std::ofstream(folder_ / "T.COM", std::ios::binary)
            .write(reinterpret_cast<const char*>(com.data()), static_cast<std::streamsize>(com.size()));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (merged) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addchdir_np(&actions, folder_.path().c_str());
        const std::string drive = folder_.path().string();
        const char* argv[] = {PC98RUN_EXE, "--drive", drive.c_str(), "T.COM", nullptr};
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0);
        return pid;
    }
    // Started on ready_then_forever, once the guest runs: pc98run and the
    // process that runs the emulation.
    std::pair<pid_t, pid_t> start_running_guest(uint8_t handle = sim::dos_standard_output) {
        const pid_t pc98run = start(ready_then_forever(handle));
        const std::filesystem::path stream = handle == sim::dos_standard_output ? out() : err();
        EXPECT_TRUE(eventually([&] { return slurp(stream) == "ready"; })) << slurp(err());
        return {pc98run, child_of(pc98run)};
    }
    static int wait_for(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    std::filesystem::path out() const { return folder_ / "out.txt"; }
    std::filesystem::path err() const { return folder_ / "err.txt"; }
    bool left_a_core() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().filename().string().starts_with("core")) return true;
        return false;
    }

    testing_support::TempFolder folder_;
    rlimit saved_core_limit_{};
};

TEST_F(Supervisor, whatever_kills_the_emulation_is_one_line_and_exit_70) {
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGKILL}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        const auto [pc98run, emulation] = start_running_guest();
        ASSERT_NE(emulation, 0) << "pc98run runs the emulation in a process of its own";
        kill(emulation, signal);
        const int status = wait_for(pc98run);
        ASSERT_TRUE(WIFEXITED(status)) << "pc98run itself ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), sim::broken_run_exit_code);
        const std::string complaint = slurp(err());
        EXPECT_TRUE(complaint.starts_with("pc98run: ")) << complaint;
        EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << complaint;
        EXPECT_NE(complaint.find(std::string("SIG") + sigabbrev_np(signal)), std::string::npos) << complaint;
        EXPECT_EQ(slurp(out()), "ready");
        EXPECT_FALSE(left_a_core());
    }
}

TEST_F(Supervisor, its_line_begins_a_line_of_its_own_after_an_unfinished_one) {
    const auto [pc98run, emulation] = start_running_guest(sim::dos_standard_error);
    ASSERT_NE(emulation, 0);
    kill(emulation, SIGSEGV);
    const int status = wait_for(pc98run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), sim::broken_run_exit_code);
    const std::string err_text = slurp(err());
    EXPECT_TRUE(err_text.starts_with("ready\npc98run: ")) << err_text;
}

TEST_F(Supervisor, the_guests_streams_in_order_and_its_exit_code_pass_through) {
    constexpr uint16_t to_out = sim::dos_standard_output;
    constexpr uint16_t to_err = sim::dos_standard_error;
    Bytes com = tiny_com::writes_then_exit(
        {{to_out, "out 1\r\n"}, {to_err, "err 1\r\n"}, {to_out, "out 2"}, {to_err, "err 2\r\n"}});
    const Bytes exit_0 = tiny_com::exit_with(0);
    const auto exit_at = std::search(com.begin(), com.end(), exit_0.begin(), exit_0.end());
    ASSERT_NE(exit_at, com.end());
    exit_at[1] = 42;  // mov ax,4C2Ah
    const int status = wait_for(start(com, true));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(slurp(out()), "out 1\r\nerr 1\r\nout 2err 2\r\n");
}

TEST_F(Supervisor, a_stop_asked_of_pc98run_reaches_the_emulation_and_pc98run_ends_by_it) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        const auto [pc98run, emulation] = start_running_guest();
        ASSERT_NE(emulation, 0);
        kill(pc98run, signal);
        const int status = wait_for(pc98run);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(eventually([&] { return !running(emulation); }));
        EXPECT_EQ(slurp(err()), "");
    }
}

TEST_F(Supervisor, the_emulation_does_not_outlive_pc98run) {
    const auto [pc98run, emulation] = start_running_guest();
    ASSERT_NE(emulation, 0);
    kill(pc98run, SIGKILL);
    wait_for(pc98run);
    EXPECT_TRUE(eventually([&] { return !running(emulation); }));
}

}  // namespace
