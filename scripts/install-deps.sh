#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing and we
# are root; otherwise says which to install.
#
#   scripts/install-deps.sh        what make build and make test need
#   scripts/install-deps.sh fuzz   also clang and libFuzzer, for make fuzz
set -eu
# gtkwave: its vcd2fst and fst2vcd check pc98run's waveforms (about 9 MB).
# ninja-build: the test build's (make test) build tool.
# binutils: ld and objcopy make the .COM files; as and objdump check their instructions.
# clang-format: make test checks the tree's style (scripts/check_format.sh).
packages=(cmake g++ binutils make ninja-build libunicorn-dev libgtest-dev mtools zip gtkwave clang-format)
case "${1:-}" in
  "") ;;
  fuzz) packages+=(clang libclang-rt-dev) ;;
  *) echo "usage: $0 [fuzz]" >&2; exit 64 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# chromium: the report's browser test (tests/report) renders pages in it;
# without it that test is skipped, so it is installed on its own, after the
# rest, and its failure stops nothing.
browser_missing() { ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed'; }
install_browser() {
  browser_missing || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: chromium (for the report's browser test)"
    apt-get install -y --no-install-recommends chromium >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends chromium >/dev/null 2>&1; } &&
      return 0
  fi
  echo "chromium could not be installed: the report's browser test will be skipped" >&2
}
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -eq 0 ]; then install_browser; exit 0; fi
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
    apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
  install_browser
else
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
