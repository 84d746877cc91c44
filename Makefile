# Front door. Everything real is in CMake; this only names the jobs.
#
# Two build folders of one tree: $(BUILD) is the optimised build users run
# (pc98run, the .COM files, the release), $(TEST_BUILD) the Debug build
# under ASan and UBSan that the tests run. The .COM files are the same in
# both.
BUILD ?= build
TEST_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# One test more than jobs: a test that waits on the pc98run it started, or
# on its files, leaves its core to the next one.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
# The inner makes of CMake's build keep their "Entering directory" lines to themselves.
MAKEFLAGS += --no-print-directory

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 15

.PHONY: format all deps configure configure-test build test-build test dos demo dist bench fuzz fuzz-smoke clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPC98_SANITIZE=OFF >/dev/null

# The test build goes through Ninja, which schedules its compiles across
# targets and starts no process of its own per rule; a folder configured
# for make before is configured anew (CMake keeps a folder's first tool).
configure-test: deps
	@if [ -f $(TEST_BUILD)/CMakeCache.txt ] && ! grep -qs '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(TEST_BUILD)/CMakeCache.txt; then \
	  rm -rf $(TEST_BUILD)/CMakeCache.txt $(TEST_BUILD)/CMakeFiles; fi
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC98_SANITIZE=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test-build: configure-test
	@cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	@ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(TEST_JOBS)

dos: configure
	@cmake --build $(BUILD) --target dos -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD)

# The release in dist/: the .COM files and the guide, on a 2HD floppy image
# (.HDM and .D88) and in a .ZIP, from the Release build. The build's output
# is shown only if it fails.
dist: configure
	@cmake --build $(BUILD) --target dos hdm2d88 dist_files -j $(JOBS) >$(BUILD)/dist-build.log 2>&1 || \
	  { cat $(BUILD)/dist-build.log; exit 1; }
	@scripts/dist.sh $(BUILD) dist

bench: build
	@cmake --build $(BUILD) --target bench

# The libFuzzer targets of tests/fuzz, built by clang in their own folder.
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DPC98_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS on its corpus, then its saved regressions once.
fuzz-smoke: fuzz
	@tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tree's one style (.clang-format), applied in place.
format:
	@command -v clang-format >/dev/null || { echo "make format needs clang-format (apt-get install clang-format)" >&2; exit 1; }
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i --style=file

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
