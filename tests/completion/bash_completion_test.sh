#!/usr/bin/env bash
# The bash completion of trelvani-cli, as bash-completion runs it: each case
# is a command line being typed and the words offered for its last word.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -uo pipefail
completion_file=$1
main=/usr/share/bash-completion/bash_completion
if [[ ! -r $main ]]; then
    echo "bash-completion is not installed: skipped"
    exit 77
fi
# shellcheck source=/dev/null
source "$main"
# shellcheck source=/dev/null
source "$completion_file"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir logs
touch modem.scr notes.txt capture.LOG
# The program as typed lists the ports: a stand-in with ports of its own, so
# that no device of this machine is looked at.
cat > fake-cli <<'FAKE'
#!/bin/sh
[ "$1" = ports ] || exit 2
printf '/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\t/dev/ttyUSB0\nttyUSB0\nloopback\tbuilt-in loopback plug\n'
FAKE
chmod +x fake-cli

# compopt works only while bash itself completes; what it sets is not checked.
compopt() { :; }

# Offers for the command line $1 (the cursor at its end), sorted, one line.
offers() {
    local line=$1
    read -ra COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _trelvani_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
check() {
    local line=$1 expected=$2 got
    got=$(offers "$line")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line'"
        echo "  expected: '$expected'"
        echo "  got:      '$got'"
        failures=$((failures + 1))
    fi
}

# Commands and options.
check "./fake-cli " "--help --version compile ports receive run send"
check "./fake-cli r" "receive run"
check "./fake-cli compile --" "--cod --err --help"
check "./fake-cli run --r" "--raw --reconnect"
check "./fake-cli run --t" "--timeout --timestamps"
check "./fake-cli run --port loopback --s" "--settings --strict"
check "./fake-cli ports " "--help"
# Port names: the program's own list and the network forms.
check "./fake-cli run --port " "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0 loopback rfc2217:// tcp:// ttyUSB0"
check "./fake-cli run --port tty" "ttyUSB0"
check "./fake-cli run --port rfc" "rfc2217://"
check "./fake-cli run --port=lo" "loopback"
# --settings, field by field, each offer keeping the fields given before it.
check "./fake-cli run --settings 1152" "115200"
check "./fake-cli run --settings 9600," "9600,5 9600,6 9600,7 9600,8"
check "./fake-cli run --settings 9600,8," "9600,8,E 9600,8,M 9600,8,N 9600,8,O 9600,8,S"
check "./fake-cli run --settings 9600,7,E,1." "9600,7,E,1.5"
check "./fake-cli run --settings=9600,8,N,1,r" "9600,8,N,1,rtscts"
check "./fake-cli run --settings 9600,8,N,1,none," ""
# Values that are numbers get no offers; files and folders where they go.
check "./fake-cli run --timeout " ""
# DTR's two levels.
check "./fake-cli run --d" "--dtr"
check "./fake-cli run --dtr " "off on"
check "./fake-cli run --dtr=o" "off on"
check "./fake-cli run --line-gap 1" ""
check "./fake-cli run --log-dir " "logs"
check "./fake-cli compile " "logs modem.scr notes.txt"
check "./fake-cli run --port loopback m" "modem.scr"
check "./fake-cli run --mon c" "capture.LOG"
check "./fake-cli run --junit c" "capture.LOG"
# The console's and the report's options, and the console's choices.
check "./fake-cli run --c" "--char-delay --cod --console"
check "./fake-cli run --console --e" "--encoding --err"
check "./fake-cli run --console --encoding " "sjis utf8"
check "./fake-cli run --console --line-end c" "cr crlf"
check "./fake-cli run --char-delay " ""
check "./fake-cli run --line-delay 2" ""
# The transfers: each command's protocols, any file to send, a folder to receive into.
check "./fake-cli send --p" "--port --protocol"
check "./fake-cli send --protocol " "raw xmodem xmodem-1k ymodem"
check "./fake-cli receive --protocol " "xmodem ymodem"
check "./fake-cli send --port loopback --protocol ymodem c" "capture.LOG"
check "./fake-cli receive --port loopback --protocol ymodem " "logs"

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case offered what it should"
