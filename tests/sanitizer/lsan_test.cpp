// The leak suppressions the test run uses: they hide the CPU emulator's own
// leaks, which would turn pc98run's exit code into the sanitizer's, and no
// leak of ours.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/e2e/spawn.h"
#include "tests/e2e/tiny_com.h"
#include "tests/support/files.h"

#ifndef PC98RUN_EXE
#error "PC98RUN_EXE (the pc98run executable) must be defined"
#endif
#ifndef LEAKY_PROGRAM_EXE
#error "LEAKY_PROGRAM_EXE (the program that leaks on purpose) must be defined"
#endif
#ifndef LSAN_SUPPRESSIONS
#error "LSAN_SUPPRESSIONS (the suppressions file) must be defined"
#endif

namespace {

class LeakSuppressions : public testing::Test {
protected:
    testing_support::TempFolder folder_;
};

std::string environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

TEST_F(LeakSuppressions, the_test_run_sets_them_and_the_sanitizer_options) {
    EXPECT_NE(environment("LSAN_OPTIONS").find(std::string("suppressions=") + LSAN_SUPPRESSIONS), std::string::npos)
        << environment("LSAN_OPTIONS");
    EXPECT_NE(environment("ASAN_OPTIONS").find("abort_on_error=1"), std::string::npos) << environment("ASAN_OPTIONS");
}

// The guest calls a routine, so that its page holds translated code, then
// writes next to it a hundred times: the emulator keeps a bitmap of that
// page which it never frees.
TEST_F(LeakSuppressions, the_cpu_emulators_own_leak_leaves_the_exit_code_alone) {
    constexpr size_t routine = 0x1000;  // at 1100h
    tiny_com::Bytes com(routine + 1, 0);
    const tiny_com::Bytes code = {0xE8, 0xFD, 0x0F,  // call 1100h
                                  0xB9, 0x64, 0x00,  // mov cx,100
                                  0xA2, 0x10, 0x11,  // 1: mov [1110h],al
                                  0xE2, 0xFB,        // loop 1b
                                  0xB8, 0x00, 0x4C, 0xCD, 0x21};
    std::copy(code.begin(), code.end(), com.begin());
    com[routine] = 0xC3;  // ret
    std::ofstream(folder_ / "SMC.COM", std::ios::binary)
        .write(reinterpret_cast<const char*>(com.data()), static_cast<std::streamsize>(com.size()));
    const e2e::Spawned r = e2e::spawn({PC98RUN_EXE, "--drive", folder_.path().string(), "SMC.COM"}, folder_.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(LeakSuppressions, a_leak_of_ours_in_a_hook_the_emulator_calls_is_still_reported) {
#ifndef PC98_SANITIZED
    GTEST_SKIP() << "a build without the leak sanitizer";
#endif
    const e2e::Spawned r = e2e::spawn({LEAKY_PROGRAM_EXE}, folder_.path());
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("leak_on_purpose"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cpu_exec"), std::string::npos) << "the emulator's frames in the leak's stack\n" << r.err;
}

}  // namespace
