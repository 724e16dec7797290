#!/usr/bin/env bash
# A screenshot of trelvani.exe under Wine, as a Japanese Windows user meets it:
# started from its plain folder on a 1366 x 768 Xvfb screen in a Japanese
# locale, with COM1 (from the settings in the registry) mapped to a
# pseudo-terminal whose other side echoes every byte, and examples/demo.scr
# running: the monitor shows the demo's rounds through COM1. The demo then
# waits for CTS, which a pseudo-terminal never raises, so it is still running
# when the picture is taken. Run by `make screenshot-windows`, which builds the
# folder and sets the Wine prefix up first (WINEPREFIX; COM1 mapped to
# WINDOWS_BUILD_DIR/com1).
#
#   scripts/screenshot_windows.sh [WINDOWS_BUILD_DIR] [OUTPUT.png]
set -euo pipefail

build=$(realpath "${1:-build-windows}")
output=$(realpath -m "${2:-$build/screenshot.png}")
program=$build/trelvani-win64/trelvani.exe
script=$(realpath "$(dirname "$0")/../examples/demo.scr")
[ -f "$program" ] || {
  echo "screenshot_windows: no $program (make windows)" >&2
  exit 1
}
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=${WINEDEBUG:--all}

if [ -z "${TRELVANI_SCREENSHOT_DISPLAY:-}" ]; then
  exec env TRELVANI_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" "$0" "$build" "$output"
fi

work=$(mktemp -d)
echo_pid=
cleanup() {
  # Ends the program and every Wine process of this prefix.
  wineserver -k 2> /dev/null || true
  if [ -n "$echo_pid" ]; then
    kill "$echo_pid" 2> /dev/null || true
    wait "$echo_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=wait_for.sh
source "$(dirname "$0")/wait_for.sh"

# The device on COM1: a pseudo-terminal that echoes what it is sent, pointed
# at by the link Wine maps as COM1. It writes the file "answered" once it has
# echoed the demo's three rounds.
python3 - "$build/com1" "$work/answered" << 'EOF' &
import os, pty, sys, tty
link, answered = sys.argv[1:3]
master, slave = pty.openpty()
tty.setraw(master)
os.symlink(os.ttyname(slave), link + ".new")
os.replace(link + ".new", link)
echoed = b""
while True:
    data = os.read(master, 4096)
    os.write(master, data)
    echoed += data
    if echoed.count(b"PING\r\n") == 3:
        open(answered, "w").close()
EOF
echo_pid=$!
wait_for 10 test -c "$build/com1"

# The Japanese locale, built in the work folder (the machine's own locales
# stay as they are): Wine gives the program a Japanese Windows locale.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"
export LOCPATH=$work/locale LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

# Wine's processes start again on this screen and in this locale. The
# settings are the registry's, where the program keeps them on Windows.
wineserver -k 2> /dev/null || true
wineserver -w
settings='HKCU\Software\MORVELTIX\Trelvani'
wine reg delete "$settings" /f > /dev/null 2>&1 || true
wine reg add "$settings\\CommPort" /v PortName /d COM1 /f > /dev/null 2>&1
wine reg add "$settings\\LogFile" /v DirectoryName /d "Z:${work//\//\\}" /f > /dev/null 2>&1

(cd "$(dirname "$program")" && exec wine trelvani.exe "Z:${script//\//\\}" < /dev/null > "$work/wine.log" 2>&1) &
title='^demo\.scr - Trelvani$'
wait_for 60 xdotool search --name "$title"
window=$(xdotool search --name "$title" | head -n 1)
xdotool windowactivate --sync "$window" 2> /dev/null || xdotool windowfocus --sync "$window"
sleep 1
xdotool key --clearmodifiers alt+x # Execute
wait_for 60 test -f "$work/answered"
sleep 2

mkdir -p "$(dirname "$output")"
import -window root "$output"
echo "screenshot: $output"
