#!/usr/bin/env bash
# Speed figures of the virtual PC-98: whole runs of .COM files under
# pc98run with --stats. Prints figures; judges nothing.
#
# Then the programs against their floor, each listed in
# variants/program_list.h: one whole run of each (scripts/program_runs.sh)
# and a table of instructions, wait-port writes and instructions per
# wait-port write. A wait-port write that is one OUT, or one iteration of REP OUTSB,
# counts as one instruction, so 1.000 is the floor. Last, each program's
# wall time (BENCH_ROUNDS rounds, default 5), its speed-up over a real
# PC-98 and what a waveform costs it.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
pc98run=$build/pc98run/pc98run
dos=$build/dos
rounds=${BENCH_ROUNDS:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$here/scripts/program_runs.sh"
program_runs > "$scratch/runs"

run() {  # title, keys, program, argument...
  local title=$1 keys=$2
  shift 2
  local started=$(date +%s%N)
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$scratch/run.stats" "$@" >/dev/null 2>&1 || true
  local ended=$(date +%s%N)
  echo "$title (pc98run wall time $(( (ended - started) / 1000000 )) ms):"
  grep -E '^(instructions|wait_writes|instructions_per_wait_write|wait_writes_per_second|virtual_us|wall_ms|timing_warnings) ' \
    "$scratch/run.stats" | sed 's/^/  /'
}

run "LONGWAIT.COM, long_wait(2000) of the DOS build" "" "$dos/LONGWAIT.COM"
run "EPDMP512.COM, a whole 27C512 copied" '\r' "$dos/EPDMP512.COM" OUT.BIN
run "BRWPAGE.COM, a 64 KiB image erased, programmed and verified" '\r\r\r' "$dos/BRWPAGE.COM" IMAGE64.BIN
run "BRW1000.COM, 65,536 programming cycles and the verify" '\r\r' "$dos/BRW1000.COM" IMAGE64.BIN

echo
echo "The programs, whole runs:"
stat() {  # name: its value in the last run's statistics
  awk -v name="$1" '$1 == name { print $2 }' "$scratch/run.stats"
}

printf '%-13s %-18s %12s %12s %14s %5s\n' program run instructions wait_writes per_wait_write exit
while read -r program keys argument kind kib; do
  status=0
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$scratch/run.stats" "$dos/$program" "$argument" \
    >/dev/null 2>&1 || status=$?
  case $kind in reader) what="$kib KiB read" ;; *) what="$kib KiB programmed" ;; esac
  printf '%-13s %-18s %12s %12s %14s %5s\n' "$program" "$what" "$(stat instructions)" "$(stat wait_writes)" \
    "$(stat instructions_per_wait_write)" "$status"
done < "$scratch/runs"

# Whole processes, as a user starts them: the median wall time of $rounds
# rounds (each round every program once, plain and with a waveform), and
# the speed-up over a real PC-98: the run's virtual time over its wall time.
echo
echo "The programs' wall time, the median of $rounds rounds (whole pc98run processes):"
wall_ms() {  # program, keys, argument, options...: one run's wall time in ms
  local program=$1 keys=$2 argument=$3
  shift 3
  local started=$(date +%s%N)
  "$pc98run" --drive "$scratch" --keys "$keys" "$@" "$dos/$program" "$argument" >/dev/null 2>&1 || true
  local ended=$(date +%s%N)
  echo "$(( (ended - started) / 1000 ))" | awk '{ printf "%.1f", $1 / 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for round in $(seq "$rounds"); do
  while read -r program keys argument _; do
    wall_ms "$program" "$keys" "$argument" >> "$scratch/$program.plain"
    echo >> "$scratch/$program.plain"
    wall_ms "$program" "$keys" "$argument" --trace "$scratch/run.trace" --vcd "$scratch/socket.wave" >> "$scratch/$program.waveform"
    echo >> "$scratch/$program.waveform"
  done < "$scratch/runs"
done
printf '%-13s %10s %12s %9s %13s %9s\n' program wall_ms virtual_ms speed_up waveform_ms waveform
while read -r program keys argument _; do
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$scratch/run.stats" "$dos/$program" "$argument" >/dev/null 2>&1 || true
  plain=$(median < "$scratch/$program.plain")
  waveform=$(median < "$scratch/$program.waveform")
  awk -v p="$program" -v plain="$plain" -v wave="$waveform" -v virtual_us="$(stat virtual_us)" 'BEGIN {
    printf "%-13s %10.1f %12.1f %8.1fx %13.1f %8.2fx\n", p, plain, virtual_us / 1000, virtual_us / 1000 / plain, wave, wave / plain }'
done < "$scratch/runs"
echo "(speed_up: the run's virtual time over its wall time; waveform: the run with --trace and --vcd, and its wall time over the plain run's)"
