#!/usr/bin/env bash
# The shortest single interrupt that breaks a datasheet limit while a chip
# is burnt, over where it lands: BRWPAGE.COM (page-write flash), BRWBYTE.COM
# (byte-program flash) and the three EPROM programmers, on every CPU profile
# in real mode and under a memory manager (--v86). A benchmark: prints
# figures, judges nothing; not part of `make test`.
#
#   scripts/irq_bisect.sh [BUILD] [JOBS]
#
# For each program, profile and mode, one run without interrupts writes the
# socket's waveform (--vcd); from it come the write strobes (CE#, WE# low,
# OE# high) of one programming sequence: the flash programs' last page or
# byte, command bytes AAh, 55h, A0h included; the EPROM programmers' one
# byte, its pulses and the intervals around them. Each interval is a
# placement: an interrupt due just after the edge that opens it, in its
# middle, or at the edge that closes it (the CPU takes it before the
# instruction that makes that edge). Everything before an interrupt runs as
# in the waveform, so its time places it exactly. For each placement one
# --irq-at TIME:LENGTH interrupt is bisected in length: to 0.1 us up to
# 151 us on the flash chips, to 10 us up to 80 ms on the EPROMs; a run
# breaks when pc98run warns of a timing limit. The placements run JOBS at
# a time (default: the cores).
#
# Prints every placement's result into the scratch folder's table, then for
# each program, profile and mode the shortest breaking interrupt with where
# it lands, and last the shortest per program over them all.
set -eu
. "$(dirname "$0")/timing_common.sh"
jobs=${2:-$(nproc)}
image P128.BIN 128  # one 128-byte page
image B1.BIN 1      # one byte

cpus=(ideal 486-25 486dx2-66 pentium-133)
modes=(real --v86)
# kind: the programming sequence, "flash:N" (N writes from the last AAh
# 55h A0h on) or "eprom" (the pulses of the one byte).
#           program       image     keys (Enter)  kind       highest length (ns)  resolution (ns)
programs=(  BRWPAGE.COM   P128.BIN  3             flash:131  151000               100
            BRWBYTE.COM   B1.BIN    3             flash:4    10000000             10000
            EPROG64.COM   B1.BIN    2             eprom      80000000             10000
            EPROG256.COM  B1.BIN    2             eprom      80000000             10000
            BRW1000.COM   B1.BIN    2             eprom      80000000             10000 )
enters() { printf '\\r%.0s' $(seq "$1"); }  # --keys for that many Enter keys

# The write strobes of a waveform, one line each: fall rise address data
# (times in ns, address and data in hex), then "oe_rise T" lines for OE#
# going inactive and "data T" lines for each change of the card's data.
strobes() {
  awk '
    $1 == "$var" { name[$4] = $5; next }
    /^#/ { t = substr($0, 2); next }
    /^b/ { v[name[$2]] = substr($1, 2) }
    /^[01xz]./ { v[name[substr($0, 2)]] = substr($0, 1, 1) }
    /^[b01xz]/ {
      on = v["CE_n"] == "0" && v["WE_n"] == "0" && v["OE_n"] == "1"
      if (on && !was) { fall = t; addr = v["A"]; }
      if (!on && was) printf "%s %s %s %s\n", fall, t, addr, v["D_card"]
      if (v["OE_n"] == "1" && oe != "1") print "oe_rise", t
      if (v["D_card"] != data) print "data", t
      was = on; oe = v["OE_n"]; data = v["D_card"]
    }' "$1"
}

# The placements of one sequence: "name time" lines.
placements() {  # kind (flash, or eprom), its writes (the command bytes and the data), strobes file
  awk -v kind="$1" -v writes="$2" '
    function hex(b,   i, n) { n = 0; for (i = 1; i <= length(b); ++i) n = n * 2 + substr(b, i, 1); return n }
    function put(name, from, to) {
      printf "%s:after %.0f\n%s:middle %.0f\n%s:before %.0f\n", name, from + 1, name, int((from + to) / 2), name, to
    }
    $1 == "oe_rise" { last_oe = $2; next }
    $1 == "data" { if (n && $2 > rise[n] && !data_after) data_after = $2; next }
    { ++n; fall[n] = $1; rise[n] = $2; a[n] = hex($3) % 32768; d[n] = hex($4); oe[n] = last_oe; data_after = 0 }
    END {
      if (kind == "eprom") {
        put("set-up", oe[1], fall[1])
        for (i = 1; i <= n; ++i) {
          put(i == 1 ? "pulse" : "top-up" (i - 1), fall[i], rise[i])
          if (i < n) put("gap" i, rise[i], fall[i + 1])
        }
        put("hold", rise[n], data_after ? data_after : rise[n] + 1000)
        exit
      }
      # the last AAh 55h A0h and the writes after it
      for (i = 3; i <= n; ++i)
        if (a[i-2] == 21845 && d[i-2] == 170 && a[i-1] == 10922 && d[i-1] == 85 && a[i] == 21845 && d[i] == 160) s = i - 2
      for (i = s; i < s + writes && i <= n; ++i) {
        label[i] = i - s < 3 ? sprintf("%02Xh", d[i]) : "D" (i - s - 3)
        printf "strobe-%s:middle %.0f\n", label[i], int((fall[i] + rise[i]) / 2)
        if (i > s) put(label[i-1] "->" label[i], rise[i-1], fall[i])
      }
    }' "$3"
}

# One placement, bisected: prints "index program cpu mode placement length
# limits", the length "none" when the highest breaks nothing.
bisect_one() {  # index program image keys cpu mode placement time highest resolution
  local index=$1 program=$2 image=$3 keys=$(enters "$4") cpu=$5 mode=$6 placement=$7 at=$8 highest=$9 step=${10}
  local run_dir
  run_dir=$(mktemp -d "$scratch/run.XXXX")
  cp "$scratch/$image" "$run_dir/"
  missed() {  # the limits a run with an interrupt of $1 ns missed, or nothing
    "$pc98run" --drive "$run_dir" --keys "$keys" --cpu "$cpu" ${mode/real/} --irq-at "${at}ns:$1ns" \
      --quiet "$dos/$program" "$image" >/dev/null 2>"$run_dir/err.txt" || true
    grep '^pc98run: warning: ' "$run_dir/err.txt" | grep -o '\bt[A-Z][A-Za-z]*\b\|short-pulse' | sort -u |
      tr '\n' ' ' || true
  }
  local lo=0 hi=$((highest / step)) mid
  if [ -z "$(missed $highest)" ]; then
    echo "$index $program $cpu $mode $placement none"
  else
    while [ $((hi - lo)) -gt 1 ]; do
      mid=$(((lo + hi) / 2))
      if [ -n "$(missed $((mid * step)))" ]; then hi=$mid; else lo=$mid; fi
    done
    echo "$index $program $cpu $mode $placement $((hi * step)) $(missed $((hi * step)))"
  fi
  rm -rf "$run_dir"
}
export -f bisect_one enters
export pc98run dos scratch

jobs_file=$scratch/jobs.txt
: >"$jobs_file"
for ((i = 0; i < ${#programs[@]}; i += 6)); do
  program=${programs[i]} img=${programs[i+1]} keys=${programs[i+2]} kind=${programs[i+3]}
  highest=${programs[i+4]} step=${programs[i+5]}
  for cpu in "${cpus[@]}"; do
    for mode in "${modes[@]}"; do
      "$pc98run" --drive "$scratch" --keys "$(enters "$keys")" --cpu "$cpu" ${mode/real/} --quiet --vcd "$scratch/w.wave" \
        "$dos/$program" "$img" >/dev/null 2>&1 || true
      strobes "$scratch/w.wave" >"$scratch/strobes.txt"
      placements "${kind%%:*}" "${kind#*:}" "$scratch/strobes.txt" | while read -r placement at; do
        printf '%s %s %s %s %s %s %s %s %s\n' "$program" "$img" "$keys" "$cpu" "$mode" "$placement" "$at" \
          "$highest" "$step" >>"$jobs_file"
      done
    done
  done
done

results=$scratch/results.txt
nl -w1 -s' ' "$jobs_file" | xargs -P "$jobs" -L 1 bash -c 'bisect_one "$@"' _ | sort -n | cut -d' ' -f2- >"$results"
echo "Every placement: program profile mode placement shortest-breaking-ns limits"
sed 's/^/  /' "$results"
echo

# The shortest per program, profile and mode, with the first placement (in
# the sequence's order) that breaks at it.
echo "Shortest breaking interrupt per program, profile and mode:"
awk '
  function length_of(ns) { return ns >= 1000000 ? sprintf("%.2f ms", ns / 1000000) : sprintf("%.1f us", ns / 1000) }
  function flush() {
    if (key == "") return
    printf "%-13s %-12s %-5s %s\n", p, c, m, best == "" ? "none breaks a limit (" count " placements)" : \
      sprintf("%s at %s (%s); %d of %d placements break at it", length_of(best), where, why, ties, count)
  }
  { k = $1 " " $2 " " $3 }
  k != key { flush(); key = k; p = $1; c = $2; m = $3 == "--v86" ? "v86" : "real"; best = ""; count = 0 }
  { ++count }
  $5 != "none" && (best == "" || $5 < best) { best = $5; where = $4; why = $6 ($7 ? ", " $7 : ""); ties = 0 }
  $5 != "none" && $5 == best { ++ties }
  END { flush() }' "$results"
echo

echo "Shortest breaking interrupt per program, over every profile and mode:"
awk '
  function length_of(ns) { return ns >= 1000000 ? sprintf("%.2f ms", ns / 1000000) : sprintf("%.1f us", ns / 1000) }
  { m = $3 == "--v86" ? "v86" : "real" }
  $5 != "none" && (!($1 in best) || $5 < best[$1]) { best[$1] = $5; where[$1] = $2 " " m " at " $4 }
  !($1 in order) { order[$1] = ++programs; name[programs] = $1 }
  END {
    for (i = 1; i <= programs; ++i) {
      p = name[i]
      printf "%-13s %s\n", p, p in best ? sprintf("%s, %s", length_of(best[p]), where[p]) : "none"
    }
  }' "$results"
