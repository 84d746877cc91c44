#!/usr/bin/env bash
# How long a fresh clone takes to a green `make test`: the commit (HEAD by
# default) cloned into a scratch folder, `make test` run there on the cores
# of CORES (0,1: two cores, the figure the build is held to), and where the
# time went. Prints figures; judges nothing.
#
#   scripts/build_time.sh [commit]
#
# configure  `make test` until its build prints its first line (the
#            package check and CMake's configure step)
# build      compiling and linking
# test run   ctest, from "Test project" to its last line
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse "${1:-HEAD}")
cores=${CORES:-0,1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

git clone -q --no-checkout "$here" "$scratch/tree"
git -C "$scratch/tree" checkout -q "$commit"
cd "$scratch/tree"

# Each line of make's output with the time it arrived.
log=$scratch/make-test.log
started=$EPOCHREALTIME
set +e
taskset -c "$cores" make test 2>&1 | while IFS= read -r line; do
  printf '%s %s\n' "$EPOCHREALTIME" "$line"
done >"$log"
status=${PIPESTATUS[0]}
set -e
ended=$EPOCHREALTIME

first_line=$(awk 'NR == 1 { print $1 }' "$log")
tests_began=$(awk '/ Test project / { print $1; exit }' "$log")
: "${tests_began:=$ended}"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%6.1f s", b - a }'; }
echo "commit      $commit"
echo "cores       $cores (nproc there: $(taskset -c "$cores" nproc))"
echo "configure   $(seconds "$started" "$first_line")"
echo "build       $(seconds "$first_line" "$tests_began")"
echo "test run    $(seconds "$tests_began" "$ended")  ($(grep -o '[0-9]* tests failed out of [0-9]*' "$log" || echo 'no summary'))"
echo "total       $(seconds "$started" "$ended")"
echo "slowest tests:"
sed -nE 's/^[0-9.]+ +[0-9]+\/[0-9]+ Test +#[0-9]+: (.*[^ .]) \.{3,}.* ([0-9.]+) sec$/\2 \1/p' "$log" |
  sort -rn | head -5 | awk '{ time = $1; sub(/^[^ ]+ /, ""); printf "  %6.2f s  %s\n", time, $0 }'
# .ninja_log: start and end in ms, then the output each step made.
echo "slowest build steps:"
awk -F'\t' 'NR > 1 { printf "%.1f %s\n", ($2 - $1) / 1000, $4 }' build-asan/.ninja_log 2>/dev/null |
  sort -rn | head -"${STEPS:-12}" | awk '{ printf "  %6.1f s  %s\n", $1, $2 }'
if [ "$status" -ne 0 ]; then
  echo "make test failed; its last lines:"
  tail -20 "$log" | cut -d' ' -f2-
fi
exit "$status"
