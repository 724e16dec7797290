#!/usr/bin/env bash
# The Windows archive as a user meets it: unpacked into an empty folder, the
# programs run from there under Wine: their versions, and every example
# compiled by a path relative to that folder; each program's version
# resource and manifest. Then the installer in a fresh Wine prefix:
# installed per user with msiexec, what it installed checked and run (the
# programs, the demo from the user's PATH, the Start menu, Open with, the
# uninstall entry), uninstalled, nothing left in files or registry.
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
# The installer's check makes a Wine prefix in there: its server ends first.
# (It has ended by itself when the check got through.)
trap 'if [ -d "$folder/wine" ]; then WINEPREFIX=$folder/wine wineserver -k 2> /dev/null || true; fi; rm -rf "$folder"' EXIT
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
# Windows has no man: the manual pages come as HTML beside README.
pages=(trelvani.1.html trelvani-cli.1.html trelvani-script.5.html)
for file in trelvani-cli.exe README.md LICENSE.txt examples/demo.scr "${pages[@]}" "${desktop[@]}"; do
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
    # Not through a pipe into grep -q: grep ends at the first match, and
    # strings, cut off, would fail the pipe.
    grep -q "<longPathAware" <<< "$(strings "$program")" || fail "$program carries no manifest"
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

# The installer, per user, in a Wine prefix of its own, made for this check
# as a new user's Windows is: into %LOCALAPPDATA%\Programs\Trelvani, without
# administrator rights, and out again without a trace in files or registry.
# Wine's menu builder stays off, so that the Start menu entries are not
# copied into this machine's own desktop menus.
export WINEPREFIX=$folder/wine WINEDLLOVERRIDES=winemenubuilder.exe=d
wineboot -i < /dev/null > /dev/null 2>&1 || fail "wineboot could not make a fresh Wine prefix"
# What the registry holds of ours: every key, value name or value naming
# Trelvani, read from the prefix's registry files once Wine's server wrote
# them out and ended.
ours_in_registry() {
    wineserver -w
    grep -i -h 'trelvani' "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" || true
}
# The default value of the .scr type's key, the program that opens a .scr
# file, for the user and for the machine.
scr_default() {
    wineserver -w
    sed -n '/^\[Software\\\\Classes\\\\\.scr\]/,/^$/p' "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" | grep '^@=' || true
}
windows_query() {
    wine reg query "$@" < /dev/null 2> /dev/null | tr -d '\r'
}
[ -z "$(ours_in_registry)" ] || fail "the fresh Wine prefix names Trelvani already"
scr_default_before=$(scr_default)
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% < /dev/null 2> /dev/null | tr -d '\r')
installed="$(winepath -u "$local_app_data" 2> /dev/null)/Programs/Trelvani"
start_menu="$(winepath -u "$(wine cmd /c echo %APPDATA% < /dev/null 2> /dev/null | tr -d '\r')" 2> /dev/null)"
start_menu+="/Microsoft/Windows/Start Menu/Programs"
wine msiexec /i "$(winepath -w "$msi")" /qn < /dev/null > /dev/null 2>&1 || fail "msiexec /i failed"
echo "== msiexec /i: $(find "$installed" -type f | wc -l) files in $local_app_data\\Programs\\Trelvani"

for file in trelvani-cli.exe README.md LICENSE.txt examples/demo.scr "${pages[@]}" "${desktop[@]}"; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
got=$(wine "$installed/trelvani-cli.exe" --version < /dev/null | tr -d '\r')
[ "$got" = "trelvani-cli $version" ] || fail "the installed trelvani-cli.exe --version said '$got'"
echo "== installed trelvani-cli.exe --version: $got"
# The demo on the built-in loopback port, run from a console by name alone:
# the installer put the folder on the user's PATH, which a new console reads.
path=$(windows_query 'HKCU\Environment' /v Path)
grep -qiF "$local_app_data\\Programs\\Trelvani" <<< "$path" || fail "the user's PATH lacks the folder: $path"
demo_log=$folder/demo.log
(cd "$folder" && wine cmd /c trelvani-cli.exe run --port loopback --timeout 30 \
    '%LOCALAPPDATA%\Programs\Trelvani\examples\demo.scr' < /dev/null > "$demo_log" 2>&1) || fail "the demo failed from the installed folder: $(tr -d '\r' < "$demo_log")"
grep -q "demo finished" "$demo_log" || fail "the demo did not finish: $(tr -d '\r' < "$demo_log")"
echo "== trelvani-cli.exe run --port loopback examples\\demo.scr from the user's PATH: finished"
if [ "$gui" = ON ]; then
    status=0
    wine "$installed/trelvani.exe" --version < /dev/null > /dev/null 2>&1 || status=$?
    [ "$status" = 0 ] || fail "the installed trelvani.exe --version ended with $status"
    echo "== installed trelvani.exe --version: starts and ends with 0"
    for entry in "Trelvani シリアルポートモニタ" "Trelvani Serial Port Monitor"; do
        [ -f "$start_menu/$entry.lnk" ] || fail "no Start menu entry \"$entry\""
    done
    echo "== Start menu: Trelvani シリアルポートモニタ, Trelvani Serial Port Monitor"
    # "Open with" offers the program for .scr files; what opening one does
    # (the screen saver) stays as the fresh prefix had it.
    windows_query 'HKCU\Software\Classes\.scr\OpenWithList\trelvani.exe' > /dev/null ||
        fail ".scr files do not offer Trelvani under Open with"
    [ "$(scr_default)" = "$scr_default_before" ] || fail "the installer changed the .scr type's default: $(scr_default)"
    echo "== Open with for .scr, the type's default untouched"
fi
# The uninstall entry: the program's version and publisher, and its icon.
product_code=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
entry=$(windows_query "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code" ||
    windows_query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code")
for value in "DisplayVersion +REG_SZ +$version" "Publisher +REG_SZ +The Trelvani developers"; do
    grep -qE "^ +$value\$" <<< "$entry" || fail "the uninstall entry lacks ${value%% *}: $entry"
done
grep -q 'ProductIcon .*trelvani\.ico' <<< "$(windows_query 'HKCU\Software\Microsoft\Installer\Products' /s)" ||
    fail "the uninstall entry has no icon"
echo "== uninstall entry: version $version, The Trelvani developers, trelvani.ico"

wine msiexec /x "$(winepath -w "$msi")" /qn < /dev/null > /dev/null 2>&1 || fail "msiexec /x failed"
left=$({
    [ ! -e "$installed" ] || echo "$installed"
    find "$start_menu" -iname '*trelvani*'
} 2> /dev/null || true)
[ -z "$left" ] || fail "msiexec /x left: $left"
left=$(ours_in_registry)
[ -z "$left" ] || fail "msiexec /x left in the registry: $left"
echo "The installer installs per user, runs and uninstalls without a trace."
