#!/usr/bin/env bash
# The work tree's build against another commit's on the nine programs' whole
# runs (scripts/program_runs.sh): usage scripts/bench_compare.sh COMMIT
# [ROUNDS [BUILD]] (default 9 rounds and the work tree's Release build in
# build/, brought up to date first). With WAVEFORM=1 every run records
# --trace and --vcd as well.
#
# The runs go round by round, each round every program once in each build,
# which build goes first alternating, so that a machine whose speed drifts
# slows both alike. Prints for each program both builds' median wall time
# (whole pc98run processes) and the ratio work tree / COMMIT taken round by
# round: its median, least and greatest (below 1 the work tree is faster),
# and each build's speed-up over a real PC-98 (the run's virtual time over
# its median wall time).
# Prints figures; judges nothing.
set -eu
commit=${1:?usage: scripts/bench_compare.sh COMMIT [ROUNDS [BUILD]]}
rounds=${2:-9}
build=$(cd "${3:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/other_build.sh"
. "$here/scripts/program_runs.sh"

cmake --build "$build" --target pc98run dos -j "${JOBS:-2}" >/dev/null
build_commit "$commit" "$work/old"
pc98run=$build/pc98run/pc98run
scratch=$work/drive
mkdir "$scratch"
program_runs > "$work/runs"
options=()
[ "${WAVEFORM:-0}" = 1 ] && options=(--trace "$work/trace.txt" --vcd "$work/socket.vcd")

wall_us() {  # pc98run, dos folder, program, keys, argument: one run's wall time in us
  local tool=$1 dos=$2 program=$3 keys=$4 argument=$5
  local started=$(date +%s%N)
  "$tool" --drive "$scratch" --keys "$keys" ${options[@]+"${options[@]}"} "$dos/$program" "$argument" >/dev/null 2>&1 || true
  local ended=$(date +%s%N)
  echo $(( (ended - started) / 1000 ))
}

for round in $(seq "$rounds"); do
  while read -r program keys argument _; do
    if [ $((round % 2)) -eq 1 ]; then
      new=$(wall_us "$pc98run" "$build/dos" "$program" "$keys" "$argument")
      old=$(wall_us "$work/old/build/pc98run/pc98run" "$work/old/build/dos" "$program" "$keys" "$argument")
    else
      old=$(wall_us "$work/old/build/pc98run/pc98run" "$work/old/build/dos" "$program" "$keys" "$argument")
      new=$(wall_us "$pc98run" "$build/dos" "$program" "$keys" "$argument")
    fi
    echo "$program $new $old" >> "$work/times"
  done < "$work/runs"
  echo "round $round of $rounds done" >&2
done

echo "$rounds rounds, work tree against $commit${WAVEFORM:+ (with --trace and --vcd)}:"
printf '%-13s %13s %13s %9s %9s %9s %12s %12s\n' program work_tree_ms "${commit:0:10}_ms" ratio least greatest \
  speed_up_new speed_up_old
while read -r program keys argument _; do
  # The run's virtual time, for the speed-up over a real PC-98 (the same in both builds).
  "$pc98run" --drive "$scratch" --keys "$keys" --stats "$work/stats.txt" "$build/dos/$program" "$argument" \
    >/dev/null 2>&1 || true
  virtual_us=$(awk '$1 == "virtual_us" { print $2 }' "$work/stats.txt")
  awk -v p="$program" -v virtual_us="$virtual_us" '$1 == p { n++; new[n] = $2; old[n] = $3; ratio[n] = $2 / $3 }
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j > 0 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      least = ratio[1]; greatest = ratio[1]
      for (i = 1; i <= n; i++) { if (ratio[i] < least) least = ratio[i]; if (ratio[i] > greatest) greatest = ratio[i] }
      new_ms = median(new, n) / 1000; old_ms = median(old, n) / 1000
      printf "%-13s %13.1f %13.1f %9.3f %9.3f %9.3f %11.1fx %11.1fx\n", p, new_ms, old_ms, median(ratio, n), least,
        greatest, virtual_us / 1000 / new_ms, virtual_us / 1000 / old_ms
    }' "$work/times"
done < "$work/runs"
