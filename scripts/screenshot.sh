#!/usr/bin/env bash
# A screenshot of the main window after examples/demo.scr has run on the
# built-in loopback port, taken under Xvfb on a 1366 x 768 screen in a
# Japanese locale: the program is started as a user would start it, and
# driven with keys (Logging on, Execute, a console text, then the monitor's
# Save dialog, one of Qt's stock dialogs), with its settings in a folder of
# its own. The picture is of the whole screen: the window, the dialog over
# it, the pressed Logging toggle and the status bar's port fields. Before the
# dialog opens, a second picture (OUTPUT-text.png) shows the text view beside
# the monitor with the Japanese text a send button sent and the loopback
# brought back, and the row of send buttons.
#
#   scripts/screenshot.sh [PROGRAM] [OUTPUT.png]
set -euo pipefail

program=$(realpath "${1:-build/src/ui/trelvani}")
output=$(realpath -m "${2:-build/screenshot.png}")
script=$(realpath "$(dirname "$0")/../examples/demo.scr")

if [ -z "${TRELVANI_SCREENSHOT_DISPLAY:-}" ]; then
  exec env TRELVANI_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" "$0" "$program" "$output"
fi

work=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The Japanese locale, built in the work folder (the machine's own locales
# stay as they are): the C library's texts and Qt's in Japanese.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"
japanese=(LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8)

# Fresh settings: the loopback port and a log folder of our own.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/MORVELTIX" "$work/logs"
printf '[CommPort]\nPortName=loopback\n[LogFile]\nDirectoryName=%s\n' "$work/logs" \
  > "$XDG_CONFIG_HOME/MORVELTIX/Trelvani.conf"
# The text view shown, and send buttons: Japanese text, a command, bytes.
cat >> "$XDG_CONFIG_HOME/MORVELTIX/Trelvani.conf" << 'EOF'
[Console]
LineEnd=CRLF
[TextView]
Shown=true
[SendButtons]
1\Label=挨拶
1\Data=こんにちは、世界〜
2\Label=バージョン
2\Data=AT+VER?
3\Label=CR LF
3\Data=0D 0A
3\Hex=true
4\Label=監視
4\Data=AT+STAT?
4\RepeatMs=1000
size=4
EOF

# shellcheck source=wait_for.sh
source "$(dirname "$0")/wait_for.sh"

env "${japanese[@]}" "$program" "$script" &
app_pid=$!
wait_for 20 xdotool search --name '^demo\.scr - Trelvani$'
window=$(xdotool search --name '^demo\.scr - Trelvani$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5

# The first log file, whatever extension the script gives it.
log_file() { compgen -G "$work/logs/0000.*"; }
xdotool key --clearmodifiers alt+l  # Logging on
wait_for 10 log_file
xdotool key --clearmodifiers alt+x  # Execute: the demo runs for a few seconds
wait_for 30 grep -q 'demo finished' "$(log_file)"
xdotool key --clearmodifiers ctrl+1 ctrl+2  # two send buttons: the loopback brings them back
sleep 1
import -window root "${output%.png}-text.png"
echo "screenshot: ${output%.png}-text.png"
# From Execute, four tabs reach the console (past the HEX toggle; the
# console's other buttons are still disabled while it is empty).
xdotool key Tab Tab Tab Tab
xdotool type --delay 20 'AT+VER?'
sleep 0.5
# The monitor's Save(&M)...: the stock save dialog opens over the window.
dialog_open() { [ "$(xdotool search --onlyvisible --pid "$app_pid" | wc -l)" -ge 2 ]; }
xdotool key --clearmodifiers alt+m
wait_for 10 dialog_open
sleep 1

mkdir -p "$(dirname "$output")"
import -window root "$output"
echo "screenshot: $output"
