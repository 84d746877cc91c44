#!/usr/bin/env bash
# The main job: BRWPAGE.COM erases and programs the flash chip on the
# default virtual card from a sample ROM image, and pc98run's verdict must
# say that the chip holds the image (the chip saved at the end must agree).
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
pc98run=$build/pc98run/pc98run
dos=$build/dos
scratch=$here/scratch/demo
rm -rf "$scratch" && mkdir -p "$scratch"

# A 64 KiB image with a recognisable pattern.
. "$here/scripts/pattern_image.sh"
pattern_image "$scratch/BOOTROM.BIN" 65536

echo "== BRWPAGE.COM BOOTROM.BIN on the virtual PC-98 (Realtek card, AT29C512 in the socket)"
# Both streams into one, in the order the program writes them, as the
# PC-98's screen shows them (a hex dump's bytes and its line breaks go out
# on different streams); kept for the verdict.
"$pc98run" --drive "$scratch" --keys '\r\r\r' --save-rom "$scratch/chip.saved" \
    --stats "$scratch/run.stats" "$dos/BRWPAGE.COM" BOOTROM.BIN 2>&1 | tee "$scratch/console.txt"
status=${PIPESTATUS[0]}
echo
echo "== exit code $status; run statistics:"
cat "$scratch/run.stats"
if [ "$status" -eq 0 ] && grep -q '^pc98run: the chip holds BOOTROM.BIN byte for byte' "$scratch/console.txt" &&
   cmp -s "$scratch/BOOTROM.BIN" "$scratch/chip.saved"; then
  echo "== the verdict: the chip holds BOOTROM.BIN byte for byte"
else
  echo "== the chip differs from BOOTROM.BIN" >&2
  exit 1
fi
