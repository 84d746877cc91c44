#!/usr/bin/env bash
# The shortest interrupt that breaks a datasheet limit while a chip is
# burnt: BRWPAGE.COM (page-write flash), BRWBYTE.COM (byte-program flash)
# and the three EPROM programmers, on the slowest and the fastest CPU
# profile, in real mode and under a memory manager (--v86). A resident
# driver's interrupt is modelled as --irq-load PERIOD:LENGTH; LENGTH is
# bisected to 1 us. A benchmark: prints figures, judges nothing.
#   scripts/irq_bisect.sh [BUILD]
set -eu
. "$(dirname "$0")/timing_common.sh"
image I16K.BIN 16384
image I8K.BIN 8192

# The kinds of the limits a run missed, or nothing; $1 the length in us.
missed() {
  "$pc98run" --drive "$scratch" --keys "$keys" --cpu "$cpu" $mode --irq-load "${period_us}us:$1us" \
    --stats "$scratch/run.stats" "$dos/$program" "$image" >/dev/null 2>"$scratch/err.txt" || true
  grep '^pc98run: warning: ' "$scratch/err.txt" | grep -o '\bt[A-Z][A-Za-z]*\b' | sort -u | tr '\n' ' ' || true
}

bisect() {  # the shortest length that misses a limit, between 1 us and the period
  local lo=0 hi=$((period_us * 99 / 100)) mid  # at most 99% of the CPU
  if [ -z "$(missed $hi)" ]; then
    echo "none below the ${period_us} us period breaks a limit"
    return
  fi
  while [ $((hi - lo)) -gt 1 ]; do
    mid=$(((lo + hi) / 2))
    if [ -n "$(missed $mid)" ]; then hi=$mid; else lo=$mid; fi
  done
  echo "$hi us breaks $(missed $hi)(${lo} us is safe)"
}

#           program      image     keys       period (us): the timer's 10 ms, or 1 s
programs=(  BRWPAGE.COM  I16K.BIN  '\r\r\r'   10000
            BRWBYTE.COM  I8K.BIN   '\r\r\r'   10000
            EPROG64.COM  I8K.BIN   '\r\r'     1000000
            EPROG256.COM I8K.BIN   '\r\r'     1000000
            BRW1000.COM  I8K.BIN   '\r\r'     1000000 )
for cpu in 486-25 pentium-133; do
  for mode in "" --v86; do
    for ((i = 0; i < ${#programs[@]}; i += 4)); do
      program=${programs[i]} image=${programs[i+1]} keys=${programs[i+2]} period_us=${programs[i+3]}
      printf '%-13s %-12s %-6s every %7s us: %s\n' "$program" "$cpu" "${mode:-real}" "$period_us" "$(bisect)"
    done
  done
done
