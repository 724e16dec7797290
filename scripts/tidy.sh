#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source file of
# src/ that the build compiles (another platform's files are not among its
# compile commands), two at a time, and fails on any finding. It needs the compile
# commands of a configured build (CMake writes them): run it after `make build`.
#
# Usage: scripts/tidy.sh [BUILD_DIR (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure first (make build)" >&2
  exit 2
fi
status=0
built=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
output=$(git ls-files 'src/*.cpp' | while IFS= read -r file; do
  if grep -qxF "$PWD/$file" <<<"$built"; then printf '%s\0' "$file"; fi
done | xargs -0 -n 1 -P 2 clang-tidy -p "$build" --quiet 2>&1) || status=$?
# clang counts the warnings it suppressed in system headers; only findings matter.
grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$output" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy has findings (see above)." >&2
  exit 1
fi
echo "clang-tidy found nothing."
