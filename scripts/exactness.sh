#!/usr/bin/env bash
# Whether the work tree's build runs the nine programs exactly as another
# commit's build does: usage scripts/exactness.sh [COMMIT [BUILD]] (default
# main, and the work tree's Release build in build/, which must be built).
#
# Each program runs whole (as scripts/bench.sh runs it) under four machine
# times (the default, --cpu 486-25, --v86 and an interrupt load), and broken
# off by --max-instructions at a few counts on the way, with --trace, --vcd,
# --save-rom, --stats and --timing-report (CUTS=N: at N more counts, half of
# them within the run's last instructions). Every file it leaves, its two
# streams and its exit code must be byte for byte the same in both builds,
# but the statistics' wall-time lines; the .COM files too. Prints one line
# per difference and a summary; exits 1 when anything differs.
set -eu
commit=${1:-main}
build=$(cd "${2:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/other_build.sh"
. "$here/scripts/program_runs.sh"

build_commit "$commit" "$work/old"
pc98run=$build/pc98run/pc98run
scratch=$work/images
mkdir "$scratch"
program_runs > "$work/runs"

differences=0
for com in "$build"/dos/*.COM; do
  name=$(basename "$com")
  if ! cmp -s "$com" "$work/old/build/dos/$name"; then
    echo "DIFFERS: $name"
    differences=$((differences + 1))
  fi
done

# side, run name, program, keys, argument, pc98run's options...: the run's
# files, streams and exit code in $work/<side>/runs/<name>/.
one_run() {
  local side=$1 name=$2 program=$3 keys=$4 argument=$5
  shift 5
  local tool=$pc98run dos=$build/dos
  [ "$side" = old ] && tool=$work/old/build/pc98run/pc98run && dos=$work/old/build/dos
  local dir=$work/$side/runs/$name
  mkdir -p "$dir/drive"
  cp "$scratch"/* "$dir/drive/"
  local status=0
  (cd "$dir" && "$tool" --drive drive --keys "$keys" --trace trace.txt --vcd socket.vcd --save-rom chip.bin \
    --stats stats.full --timing-report "$@" "$dos/$program" "$argument" >stdout.txt 2>stderr.txt) || status=$?
  echo "$status" > "$dir/exit_code"
  grep -Ev '^(wall_ms|wait_writes_per_second) ' "$dir/stats.full" > "$dir/stats.txt" || true
  rm -f "$dir/stats.full"
}

both() {  # run name, then as one_run
  local name=$1
  shift
  one_run new "$name" "$@"
  one_run old "$name" "$@"
  if diff -r -q "$work/old/runs/$name" "$work/new/runs/$name" >"$work/diff" 2>&1; then
    runs=$((runs + 1))
  else
    echo "DIFFERS: $name"
    sed 's/^/  /' "$work/diff"
    differences=$((differences + 1))
  fi
}

runs=0
profiles=("default" "--cpu 486-25" "--v86" "--irq-load 10ms:200us")
while read -r program keys argument _; do
  for profile in "${profiles[@]}"; do
    options=()
    [ "$profile" != default ] && read -r -a options <<< "$profile"
    tag=$program.$(echo "$profile" | tr -c 'a-zA-Z0-9\n' '_')
    both "$tag" "$program" "$keys" "$argument" ${options[@]+"${options[@]}"}
    # Broken off: at the last instruction and on the way.
    total=$(awk '$1 == "instructions" { print $2 }' "$work/new/runs/$tag/stats.txt")
    limits="$((total - 1)) $((total / 2 + 1)) $((total / 3)) $((total / 7 + 3))"
    if [ "${CUTS:-0}" -gt 0 ]; then  # CUTS=N: N more, half just before the end, half spread along the run
      half=$((CUTS / 2))
      for i in $(seq 2 $((half + 1))); do limits="$limits $((total - i))"; done
      for i in $(seq 1 $((CUTS - half))); do limits="$limits $((total * i / (CUTS - half + 1) + i))"; done
    fi
    for limit in $limits; do
      [ "$limit" -gt 0 ] || continue
      both "$tag.max$limit" "$program" "$keys" "$argument" ${options[@]+"${options[@]}"} --max-instructions "$limit"
    done
  done
done < "$work/runs"

echo "$runs runs the same in both builds; $differences differences (against $commit)"
[ "$differences" -eq 0 ]
