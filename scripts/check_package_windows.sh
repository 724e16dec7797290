#!/usr/bin/env bash
# The Windows archive as a user meets it: unpacked into an empty folder, the
# programs run from there under Wine: their versions, and every example
# compiled by a path relative to that folder; each program's version
# resource and manifest. Then the installer: installed per user with
# msiexec, the installed trelvani-cli.exe run, uninstalled, nothing left.
# Run by `make check-package-windows`, which makes the archive and the
# installer and starts Wine's services first.
#   scripts/check_package_windows.sh [WINDOWS_BUILD_DIR [GUI]]
# GUI is ON (the default) when the archive must hold the desktop program too,
# OFF for one built without it (make package-windows WINDOWS_GUI=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
gui=${2:-ON}
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine} WINEDEBUG=${WINEDEBUG:--all}
fail() {
    echo "check_package_windows: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(trelvani VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=trelvani-$version-win64
archive=$(realpath "$build/$name.zip")
[ -f "$archive" ] || fail "no archive $archive (make package-windows)"
msi=$(realpath "$build/trelvani-$version-x64.msi")
[ -f "$msi" ] || fail "no installer $msi (make package-windows)"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
unzip -q "$archive"
echo "== $name.zip holds:"
(cd "$name" && find . -type f | sort | sed 's|^\./|   |')
# The desktop program with what it needs beside it: Qt, its plugins, the
# MinGW runtime Qt was built with, Qt's Japanese texts and the qt.conf that
# makes the folder Qt's prefix.
desktop=()
if [ "$gui" = ON ]; then
    desktop=(trelvani.exe qt.conf Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
        styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
        translations/qtbase_ja.qm)
fi
for file in trelvani-cli.exe README.md LICENSE.txt examples/demo.scr "${desktop[@]}"; do
    [ -f "$name/$file" ] || fail "$file is missing from the archive"
done

cd "$name"
# Wine ends its output lines with CR LF, as Windows does.
got=$(wine trelvani-cli.exe --version < /dev/null | tr -d '\r')
[ "$got" = "trelvani-cli $version" ] || fail "--version said '$got', the archive is $version"
echo "== wine trelvani-cli.exe --version: $got"
# What Explorer's Details tab shows (the version resource, UTF-16 texts) and
# the manifest the loader applies.
programs=(trelvani-cli.exe)
[ "$gui" = ON ] && programs+=(trelvani.exe)
for program in "${programs[@]}"; do
    texts=$(strings -e l "$program")
    for text in ProductName Trelvani ProductVersion "$version" CompanyName "The Trelvani developers"; do
        grep -qxF "$text" <<< "$texts" || fail "$program's version resource lacks \"$text\""
    done
    strings "$program" | grep -q "<longPathAware" || fail "$program carries no manifest"
done
echo "== version resource and manifest: ${programs[*]}"
for script in examples/*.scr; do
    wine trelvani-cli.exe compile "${script//\//\\}" < /dev/null > /dev/null ||
        fail "$script does not compile under Wine"
done
echo "== every example compiles under Wine, e.g. examples\\demo.scr:"
wine trelvani-cli.exe compile 'examples\demo.scr' < /dev/null | tr -d '\r' | head -4 | sed 's/^/   /'
# The desktop program starts: Qt's DLLs and the windows platform load from
# the folder, and --version is answered. A window program started without a
# console shows the answer in a message box, which needs no screen to give up
# on here: the exit status says whether it got that far (a missing DLL ends
# it with 53, a missing platform plugin with another failure).
if [ "$gui" = ON ]; then
    status=0
    wine trelvani.exe --version < /dev/null > /dev/null 2>&1 || status=$?
    [ "$status" = 0 ] || fail "trelvani.exe --version ended with $status: it does not start from the archive"
    echo "== wine trelvani.exe --version: starts and ends with 0"
fi
echo "The Windows archive runs from an empty folder."

# The installer, per user: into %LOCALAPPDATA%\Programs\Trelvani, without
# administrator rights, and out again without a trace.
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% < /dev/null 2> /dev/null | tr -d '\r')
installed="$(winepath -u "$local_app_data" 2> /dev/null)/Programs/Trelvani"
[ ! -e "$installed" ] || fail "$installed is there before the installer ran"
wine msiexec /i "$(winepath -w "$msi")" /qn < /dev/null > /dev/null 2>&1 || fail "msiexec /i failed"
got=$(wine "$installed/trelvani-cli.exe" --version < /dev/null | tr -d '\r')
[ "$got" = "trelvani-cli $version" ] || fail "the installed trelvani-cli.exe --version said '$got'"
echo "== msiexec /i: $(find "$installed" -type f | wc -l) files, trelvani-cli.exe --version: $got"
wine msiexec /x "$(winepath -w "$msi")" /qn < /dev/null > /dev/null 2>&1 || fail "msiexec /x failed"
left=$(find "$installed" -type f 2> /dev/null || true)
[ -z "$left" ] || fail "msiexec /x left: $left"
echo "The installer installs per user, runs and uninstalls without a trace."
