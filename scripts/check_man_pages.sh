#!/usr/bin/env bash
# Fails, naming the page and the complaint, when a manual page does not render
# cleanly at a terminal's width (groff's warnings) or has no NAME line that
# man's index (lexgrog) can read. Used by ctest on the built pages and by
# scripts/check_package.sh on the installed ones.
#   scripts/check_man_pages.sh PAGE...
set -uo pipefail
status=0
for page in "$@"; do
    complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    if [ -n "$complaints" ]; then
        echo "$page: $complaints"
        status=1
    fi
    if ! lexgrog "$page" > /dev/null; then
        echo "$page: lexgrog reads no NAME line"
        status=1
    fi
done
exit $status
