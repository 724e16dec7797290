#!/usr/bin/env bash
# Fails when a tracked C++ file is not as .clang-format lays it out, naming
# the file and the lines (`make format` fixes them).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "Every C++ file is formatted."
