#!/usr/bin/env bash
# Fails when a C++ source of the tree is not in the tree's one style
# (.clang-format); `make format` mends it. Lists each file that drifts.
set -eu
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check_format.sh needs clang-format (apt-get install clang-format)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
# One clang-format for all: each drift is reported as "file:line:col: error: ...".
drift=$(clang-format --dry-run -Werror --style=file "${sources[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u) || true
if [ -n "$drift" ]; then
  echo "not in the tree's style (make format mends it):" >&2
  printf '  %s\n' $drift >&2
  exit 1
fi
echo "${#sources[@]} sources in the tree's style"
