#!/usr/bin/env bash
# Makes the release folder from a build: the PC-98 2HD floppy image (.HDM,
# raw), the same disk as .D88, a .ZIP of the disk's files, and LICENSE.TXT.
# The build's dist-manifest.txt names the version, the names and the files.
#
#   scripts/dist.sh BUILD_DIR [OUT_DIR]      (OUT_DIR: dist)
#
# The folder ends up holding exactly these four files. It may already hold
# an earlier release (those files are replaced), nothing else: any other
# file stops the script before anything is touched.
# Exit codes: 64 usage, 66 a file of the build is missing, 69 a tool is
# missing, 73 the output folder cannot be used.
set -euo pipefail
export LC_ALL=C TZ=UTC
# The disk holds 8.3 names only, and no one's mtools configuration applies.
export MTOOLS_NO_VFAT=1 MTOOLSRC=/dev/null

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [OUT_DIR]" >&2
  exit 64
fi
build=$1 out=${2:-dist}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
manifest="$build/dist-manifest.txt"
say() { echo "dist: $*" >&2; }
[ -r "$manifest" ] || { say "no $manifest: configure the build first (make dist)"; exit 66; }

version="" base="" label="" disk_name="" tool="" boot=""
files=()
while read -r key value; do
  case $key in
    version) version=$value ;;
    base) base=$value ;;
    label) label=$value ;;
    disk-name) disk_name=$value ;;
    tool) tool=$value ;;
    boot) boot=$value ;;
    file) files+=("$value") ;;
  esac
done < "$manifest"
for f in "$tool" "$boot" "${files[@]}"; do
  [ -f "$f" ] || { say "missing $f: build it first (make dist)"; exit 66; }
done
for f in "${files[@]}"; do
  name=$(basename "$f")
  [[ $name =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] || { say "$name is not an 8.3 name"; exit 66; }
done
for t in mformat mcopy zip; do
  command -v "$t" >/dev/null || { say "$t is missing: install mtools and zip (scripts/install-deps.sh)"; exit 69; }
done

# Only an earlier release may be in the way.
# (.stage.* is the working folder of a run that was killed.)
release_pattern="^(${base%???}[0-9]{3}\\.(HDM|D88|ZIP)|LICENSE\\.TXT|\\.stage\\..*)$"
if [ -e "$out" ] && [ ! -d "$out" ]; then say "$out is not a folder"; exit 73; fi
mkdir -p "$out" 2>/dev/null || { say "cannot create $out"; exit 73; }
for f in "$out"/* "$out"/.[!.]*; do
  [ -e "$f" ] || continue
  [[ $(basename "$f") =~ $release_pattern ]] || { say "$f is not part of a release; move it away first"; exit 73; }
done

stage=$(mktemp -d "$out/.stage.XXXXXX" 2>/dev/null) || { say "cannot write in $out"; exit 73; }
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/files"

# One time stamp for every file, so that the same sources make the same
# images: SOURCE_DATE_EPOCH, else the time of the last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
names=()
for f in "${files[@]}"; do
  name=$(basename "$f")
  cp "$f" "$stage/files/$name"
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/files/$name"
  names+=("$name")
done

hdm="$stage/$base.HDM"
# PC-98 2HD: 77 cylinders, 2 heads, 8 sectors of 1,024 bytes (-S 3: 128 << 3),
# one sector a cluster, 192 root entries (6 sectors), media byte FEh.
serial=$(printf '%08X' $((SOURCE_DATE_EPOCH & 0xFFFFFFFF)))
mformat -C -i "$hdm" -t 77 -h 2 -s 8 -S 3 -c 1 -r 6 -m 0xFE -N "$serial" -v "$label" :: ||
  { say "mformat failed"; exit 73; }
# The boot code: where the sector's first jump (EB 3C 90) leads, up to the
# formatter's partition entry at 1BEh, which stays.
boot_offset=62 boot_room=$((0x1BE - 62))
[ "$(od -An -tx1 -N3 "$hdm" | tr -d ' ')" = eb3c90 ] || { say "the boot sector does not jump to 3Eh"; exit 73; }
[ "$(stat -c %s "$boot")" -le "$boot_room" ] || { say "$boot does not fit the boot sector"; exit 73; }
dd if="$boot" of="$hdm" bs=1 seek="$boot_offset" conv=notrunc status=none || { say "cannot write the boot code"; exit 73; }
for name in "${names[@]}"; do
  mcopy -m -i "$hdm" "$stage/files/$name" "::$name" || { say "mcopy of $name failed"; exit 73; }
done
"$tool" --name "$disk_name" "$hdm" "$stage/$base.D88" || exit 73
# Stored, not deflated: any unzip on any machine opens it.
(cd "$stage/files" && zip -q -X -0 "../$base.ZIP" "${names[@]}") || { say "zip failed"; exit 73; }
cp "$stage/files/LICENSE.TXT" "$stage/LICENSE.TXT"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/$base.HDM" "$stage/$base.D88" "$stage/$base.ZIP" "$stage/LICENSE.TXT"

for f in "$out"/* "$out"/.stage.*; do
  [ -e "$f" ] && [ "$f" != "$stage" ] && rm -rf "$f"
done
mv "$stage/$base.HDM" "$stage/$base.D88" "$stage/$base.ZIP" "$stage/LICENSE.TXT" "$out/"
say "release $version in $out/: $base.HDM $base.D88 $base.ZIP LICENSE.TXT"
