#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source file of
# src/ that the build compiles (another platform's files are not among its
# compile commands), one per core, and fails on any finding. It needs the
# compile commands of a configured build (CMake writes them): run it after
# `make build`.
#
# A file that passed is remembered in TIDY_CACHE (outside the clone) under a
# key of everything its result depends on: the file as preprocessed with its
# comments (so its headers and NOLINT markers count), .clang-tidy and the
# clang-tidy version. A file whose key is there is not checked again.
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

# The file's compile command from the build, turned into one that writes the
# preprocessed file with its comments to stdout; run in the command's folder.
preprocess_command() {
  python3 - "$TIDY_BUILD/compile_commands.json" "$PWD/$1" <<'EOF'
import json, shlex, sys
commands, source = sys.argv[1], sys.argv[2]
entry = next(e for e in json.load(open(commands)) if e["file"] == source)
words = entry.get("arguments") or shlex.split(entry["command"])
if "ccache" in words[0]:
    words = words[1:]
kept, skip = [], False
for word in words:
    if skip:
        skip = False
    elif word in ("-o", "-MT", "-MF", "-MQ"):
        skip = True
    elif word not in ("-c", "-MD", "-MMD"):
        kept.append(word)
print(entry["directory"])
print(shlex.join(kept + ["-E", "-C"]))
EOF
}

# Checks one file unless its key is remembered; remembers it when it passes.
# A file that cannot be preprocessed is checked and never remembered.
check_file() {
  local file=$1 root=$PWD lines key
  mapfile -t lines < <(preprocess_command "$file")
  # The clone's own folder is left out of the key, so clones in other folders share it.
  if key=$(set -o pipefail; cd "${lines[0]}" && eval "${lines[1]}" 2>/dev/null | sed "s|$root|@|g" |
    { cat; echo "$file $TIDY_CONTEXT"; } | sha256sum | cut -d' ' -f1); then
    [ -f "$TIDY_CACHE/$key" ] && return 0
  else
    key=""
  fi
  clang-tidy -p "$TIDY_BUILD" --quiet "$file" || return 1
  if [ -n "$key" ]; then touch "$TIDY_CACHE/$key"; fi
}
export -f preprocess_command check_file

status=0
built=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
output=$(git ls-files 'src/*.cpp' | while IFS= read -r file; do
  if grep -qxF "$PWD/$file" <<<"$built"; then printf '%s\0' "$file"; fi
done | xargs -0 -n 1 -P "$(nproc)" bash -c 'check_file "$1"' check_file 2>&1) || status=$?
# clang counts the warnings it suppressed in system headers; only findings matter.
grep -v -E '^[0-9]+ warnings? generated\.$' <<<"$output" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy has findings (see above)." >&2
  exit 1
fi
echo "clang-tidy found nothing."
