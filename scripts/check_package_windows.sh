#!/usr/bin/env bash
# The Windows archive as a user meets it: unpacked into an empty folder, the
# program run from there under Wine: its version, and every example compiled
# by a path relative to that folder. Run by `make check-package-windows`,
# which makes the archive and starts Wine's services first.
#   scripts/check_package_windows.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine} WINEDEBUG=${WINEDEBUG:--all}
fail() {
    echo "check_package_windows: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(trelvani VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=trelvani-$version-win64
archive=$(realpath "$build/$name.zip")
[ -f "$archive" ] || fail "no archive $archive (make package-windows)"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
unzip -q "$archive"
echo "== $name.zip holds:"
(cd "$name" && find . -type f | sort | sed 's|^\./|   |')
for file in trelvani-cli.exe README.md LICENSE.txt examples/demo.scr; do
    [ -f "$name/$file" ] || fail "$file is missing from the archive"
done

cd "$name"
# Wine ends its output lines with CR LF, as Windows does.
got=$(wine trelvani-cli.exe --version < /dev/null | tr -d '\r')
[ "$got" = "trelvani-cli $version" ] || fail "--version said '$got', the archive is $version"
echo "== wine trelvani-cli.exe --version: $got"
for script in examples/*.scr; do
    wine trelvani-cli.exe compile "${script//\//\\}" < /dev/null > /dev/null ||
        fail "$script does not compile under Wine"
done
echo "== every example compiles under Wine, e.g. examples\\demo.scr:"
wine trelvani-cli.exe compile 'examples\demo.scr' < /dev/null | tr -d '\r' | head -4 | sed 's/^/   /'
echo "The Windows archive runs from an empty folder."
