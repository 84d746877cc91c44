#!/usr/bin/env bash
# Speed figures of the virtual PC-98: whole runs of .COM files under
# pc98run with --stats. Prints figures; judges nothing.
#
# Last, the programs against their floor, each listed in
# variants/program_list.h: one whole run of each (an image as large as its
# default chip within the addresses it reaches, the readers over the whole
# read) and a table of instructions, wait-port writes and instructions per
# wait-port write. A wait-port write that is one OUT, or one iteration of REP OUTSB,
# counts as one instruction, so 1.000 is the floor.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
pc98run=$build/pc98run/pc98run
dos=$build/dos
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
image() {  # KiB: the file IMAGE<KiB>.BIN, byte n = (n*7 + (n>>8)) & FFh
  perl -e 'print map { chr(($_ * 7 + ($_ >> 8)) & 255) } 0 .. '"$(($1 * 1024 - 1))" > "$scratch/IMAGE$1.BIN"
}
image 64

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
row() {  # program, what it does, keys, argument...
  local program=$1 what=$2 keys=$3
  shift 3
  local status=0
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$scratch/run.stats" "$dos/$program" "$@" \
    >/dev/null 2>&1 || status=$?
  printf '%-13s %-18s %12s %12s %14s %5s\n' "$program" "$what" "$(stat instructions)" "$(stat wait_writes)" \
    "$(stat instructions_per_wait_write)" "$status"
}

# Each line of the list as id,name,stem,kind,order,reach,chip... (see the
# list's head); the keys are the confirmations each kind of program asks for.
sed -n 's/^PROGRAM(\(.*\))$/\1/p' "$here/variants/program_list.h" | tr -d ' "' |
  while IFS=, read -r _ _ stem kind _ reach chip _; do
    [ "$reach" = sixteen_address_bits ] && reach=65536
    if [ "$kind" = reader ]; then
      row "$stem.COM" "$((reach / 1024)) KiB read" '\r' OUT.BIN
    else
      kib=$("$pc98run" --list-chips | awk -v chip="$chip" '$1 == chip { print $2 }')
      [ "$kib" -gt $((reach / 1024)) ] && kib=$((reach / 1024))
      [ -f "$scratch/IMAGE$kib.BIN" ] || image "$kib"
      case $kind in flash) keys='\r\r\r' ;; *) keys='\r\r' ;; esac
      row "$stem.COM" "$kib KiB programmed" "$keys" "IMAGE$kib.BIN"
    fi
  done
