#!/usr/bin/env bash
# Speed figures of the virtual PC-98: whole runs of .COM files under
# pc98run with --stats. Prints figures; judges nothing.
set -eu
build=${1:-build}
pc98run=$build/pc98run/pc98run
dos=$build/dos
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
perl -e 'print map { chr(($_ * 7 + ($_ >> 8)) & 255) } 0 .. 65535' > "$scratch/IMAGE.BIN"

run() {  # title, keys, program, argument...
  local title=$1 keys=$2
  shift 2
  local started=$(date +%s%N)
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$scratch/stats.txt" "$@" >/dev/null 2>&1 || true
  local ended=$(date +%s%N)
  echo "$title (pc98run wall time $(( (ended - started) / 1000000 )) ms):"
  grep -E '^(instructions|wait_writes|instructions_per_wait_write|wait_writes_per_second|virtual_us|wall_ms|timing_warnings) ' \
    "$scratch/stats.txt" | sed 's/^/  /'
}

run "LONGWAIT.COM, long_wait(2000) of the DOS build" "" "$dos/LONGWAIT.COM"
run "EPDMP512.COM, a whole 27C512 copied" '\r' "$dos/EPDMP512.COM" OUT.BIN
run "BRWPAGE.COM, a 64 KiB image erased, programmed and verified" '\r\r\r' "$dos/BRWPAGE.COM" IMAGE.BIN
run "BRW1000.COM, 65,536 programming cycles and the verify" '\r\r' "$dos/BRW1000.COM" IMAGE.BIN
