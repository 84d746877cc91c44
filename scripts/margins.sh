#!/usr/bin/env bash
# The nine programs on whole images under pc98run with a CPU profile: each
# one's timing report (every datasheet limit its chip met, with the margin)
# and its virtual time against the wait-port floor. Prints figures; judges
# nothing.
#   scripts/margins.sh [BUILD] [CPU] [--v86]
set -eu
. "$(dirname "$0")/timing_common.sh"
cpu=${2:-486-25}
shift $(( $# > 2 ? 2 : $# ))
image I8K.BIN 8192
image I32K.BIN 32768
image I64K.BIN 65536

extra=("$@")
runs=(
  '\r' EPDUMP64.COM OUT.BIN
  '\r' EPDMP128.COM OUT.BIN
  '\r' EPDMP256.COM OUT.BIN
  '\r' EPDMP512.COM OUT.BIN
  '\r\r' EPROG64.COM I8K.BIN
  '\r\r' EPROG256.COM I32K.BIN
  '\r\r' BRW1000.COM I64K.BIN
  '\r\r\r' BRWPAGE.COM I64K.BIN
  '\r\r\r' BRWBYTE.COM I64K.BIN
)
for ((i = 0; i < ${#runs[@]}; i += 3)); do
  echo "== ${runs[i+1]} ${runs[i+2]} ($cpu ${extra[*]:-})"
  rm -f "$scratch/OUT.BIN"
  "$pc98run" --drive "$scratch" --keys "${runs[i]}" --cpu "$cpu" "${extra[@]}" --timing-report \
    --stats "$scratch/run.stats" "$dos/${runs[i+1]}" "${runs[i+2]}" 2>"$scratch/err.txt" >/dev/null || true
  sed -n '/^pc98run: timing of /,/^pc98run:   interrupts /s/^pc98run: //p' "$scratch/err.txt"
  grep '^pc98run: \(warning\|note\)' "$scratch/err.txt" || true
  grep -E '^(instructions_per_wait_write|chip_warnings) ' "$scratch/run.stats" | sed 's/^/  /'
  echo
done
