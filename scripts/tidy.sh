#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source file of
# src/ that the build compiles (another platform's files are not among its
# compile commands), one per core, and fails on any finding. It needs the
# compile commands of a configured build (CMake writes them): run it after
# `make build`.
#
# A file that passed is remembered in TIDY_CACHE (outside the clone) under a
# key of everything its result depends on (scripts/tidy_keys.py): its compile
# command, the content of the file and of every header its last compile read
# (so NOLINT markers count), .clang-tidy and the clang-tidy version. A file
# whose key is there is not checked again. Reading the build's record of each
# file's headers takes a second; preprocessing every file for it took minutes.
#
# Usage: scripts/tidy.sh [BUILD_DIR (build)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure first (make build)" >&2
  exit 2
fi
export TIDY_BUILD=$build
cache_root=${HOME:+$HOME/.cache}
export TIDY_CACHE=${TIDY_CACHE:-${cache_root:-/var/cache}/trelvani/clang-tidy}
mkdir -p "$TIDY_CACHE"
TIDY_CONTEXT=$( (cat .clang-tidy; clang-tidy --version) | sha256sum | cut -d' ' -f1)
export TIDY_CONTEXT

# Checks one file; remembers its key when it passes ("-": none to remember).
check_file() {
  local key=$1 file=$2
  clang-tidy -p "$TIDY_BUILD" --quiet "$file" || return 1
  if [ "$key" != - ]; then touch "$TIDY_CACHE/$key"; fi
}
export -f check_file

status=0
built=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
mapfile -t files < <(git ls-files 'src/*.cpp' | while IFS= read -r file; do
  if grep -qxF "$PWD/$file" <<<"$built"; then echo "$file"; fi
done)
output=$(scripts/tidy_keys.py "$build" "$TIDY_CONTEXT" "${files[@]}" | while read -r key file; do
  if [ "$key" = - ] || [ ! -f "$TIDY_CACHE/$key" ]; then printf '%s\0%s\0' "$key" "$file"; fi
done | xargs -0 -r -n 2 -P "$(nproc)" bash -c 'check_file "$1" "$2"' check_file 2>&1) || status=$?
# clang counts the warnings it suppressed in system headers; only findings matter.
grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$output" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy has findings (see above)." >&2
  exit 1
fi
echo "clang-tidy found nothing."
