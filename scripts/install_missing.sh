#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing, with apt-get,
# as root or through sudo. A package counts as installed whatever dpkg still
# has to do for it later (pending triggers) and whether or not it is held.
# Another apt-get or dpkg at work (a fresh machine's automatic updates) is
# waited for, up to APT_LOCK_WAIT seconds (default 300), instead of failing.
#   scripts/install_missing.sh PACKAGE...
set -euo pipefail
lock_wait=${APT_LOCK_WAIT:-300}
sudo_=$([ "$(id -u)" = 0 ] || echo sudo)

installed() {
    case $(dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null) in
        installed | triggers-pending | triggers-awaited) return 0 ;;
        *) return 1 ;;
    esac
}

# Runs apt-get with the arguments given, again every few seconds while it
# fails because another apt-get or dpkg holds a lock it needs, until
# lock_wait has passed. apt-get waits for dpkg's own lock itself
# (DPkg::Lock::Timeout), but not for the package lists' or the archives'.
apt_get() {
    local started=$SECONDS told=0 status errors
    errors=$(mktemp)
    while :; do
        status=0
        $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout="$lock_wait" "$@" 2> "$errors" ||
            status=$?
        if [ $status = 0 ] || ! grep -q -e "Could not get lock" -e "Unable to lock" "$errors" ||
            ((SECONDS - started >= lock_wait)); then
            cat "$errors" >&2
            rm -f "$errors"
            return $status
        fi
        if [ $told = 0 ]; then
            echo "Another apt-get or dpkg is at work; waiting for it (up to $lock_wait s)"
            told=1
        fi
        sleep 5
    done
}

missing=()
for package in "$@"; do
    installed "$package" || missing+=("$package")
done
[ ${#missing[@]} = 0 ] && exit 0
echo "Installing: ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
