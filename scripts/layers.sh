#!/usr/bin/env bash
# Prints which folders of src/ each folder includes, layer by layer from the
# bottom, and fails when a file includes a header of a layer above its own or
# of another folder on its own level. The layers, bottom first:
#
#   0  platform, text       the clock, files, file locks and UTF-16 text of the operating system;
#                           code page 932 and UTF-8
#   1  channel, recording   the main-window channel; log files and the monitor
#   2  compiler, port       the script compiler; the serial and network devices
#   3  transfer             XMODEM and YMODEM over a byte link, and received files
#   4  engine               the script's processes
#   5  link                 the port object, the worker and step writes
#   6  setup                the core both programs share
#   7  cli, ui              the two programs
#
# The desktop program, src/ui, is in rooms of its own, checked the same way
# (a room includes "ui/<room>/..." only of the rooms below it), bottom first:
#
#   0  desktop              the Japanese faces, the program's icon and title,
#                           Qt's own texts, where the settings are kept
#   1  console              the console's text as bytes, its history, the send buttons
#   2  traffic, dialogs     the monitor and the text view with their search; the dialogs
#   3  form                 the view, the document and what they ask of the program
#   4  window               the main window: menus, toolbar, status bar, notices
#   5  shell                the application, its commands' wiring, main()
#
# Within src/ui no files include each other round a circle either, inside a
# room or across rooms (a header and its source files count as one).
#
# Usage: scripts/layers.sh [SOURCE_DIR (src)]
set -euo pipefail

src=${1:-src}
declare -A layer=([platform]=0 [text]=0 [channel]=1 [recording]=1 [compiler]=2 [port]=2 [transfer]=3 [engine]=4 [link]=5
                  [setup]=6 [cli]=7 [ui]=7)
declare -A room=([desktop]=0 [console]=1 [traffic]=2 [dialogs]=2 [form]=3 [window]=4 [shell]=5)

status=0

# Checks the folders of `dir` against the ranks of the array named `ranks`:
# each include of "<prefix><folder>/..." from another folder must run down.
# `kind` names a folder in the messages (layer, room).
check_folders() {
  local dir=$1 prefix=$2 kind=$3
  local -n ranks=$4
  local folder file line included target used
  for folder in $(for f in "${!ranks[@]}"; do echo "${ranks[$f]} $f"; done | sort -n | cut -d' ' -f2); do
    [ -d "$dir/$folder" ] || continue
    used=()
    while IFS=: read -r file line included; do
      included=${included#"$prefix"}
      target=${included%%/*}
      [ "$target" = "$folder" ] && continue
      used+=("$target")
      if [ -z "${ranks[$target]+set}" ]; then
        echo "$file:$line: includes \"$prefix$included\" from a folder that is no $kind" >&2
        status=1
      elif [ "${ranks[$target]}" -ge "${ranks[$folder]}" ]; then
        echo "$file:$line: \"$prefix$included\" runs up from $folder ($kind ${ranks[$folder]}) to $target ($kind ${ranks[$target]})" >&2
        status=1
      fi
    done < <(grep -rnoE "^#include \"$prefix[a-z_]+/[^\"]+\"" "$dir/$folder" | sed -E 's/#include "([^"]+)"/\1/')
    printf '%d %-10s -> %s\n' "${ranks[$folder]}" "${prefix}$folder" \
      "$(printf "$prefix%s\n" "${used[@]}" | sort -u | grep -v "^$prefix\$" | tr '\n' ' ' || true)"
  done
  for folder in "$dir"/*/; do
    folder=$(basename "$folder")
    # A folder without code (the program's icons and desktop files) is no room.
    [ -n "$(find "$dir/$folder" -name '*.h' -o -name '*.cpp' | head -1)" ] || continue
    if [ -z "${ranks[$folder]+set}" ]; then
      echo "$dir/$folder has no $kind: add it to scripts/layers.sh" >&2
      status=1
    fi
  done
}

# Prints "file included" for each include between two files of src/ui, as
# the paths the includes use without their extension; a platform's source
# (_posix, _win32, _linux) is one with its header.
ui_file_includes() {
  local file from
  while IFS= read -r file; do
    from=${file#"$src"/}
    from=${from%.*}
    from=${from%_posix}
    from=${from%_win32}
    from=${from%_linux}
    grep -oE '^#include "ui/[^"]+\.h"' "$file" | sed -E 's/#include "([^"]+)\.h"/\1/' |
      while IFS= read -r to; do [ "$to" = "$from" ] || echo "$from $to"; done
  done < <(find "$src/ui" -name '*.h' -o -name '*.cpp')
}

check_folders "$src" "" layer layer
if [ -d "$src/ui" ]; then
  check_folders "$src/ui" "ui/" room room
  while IFS=: read -r file line included; do
    echo "$file:$line: $included names no room of src/ui" >&2
    status=1
  done < <(grep -rnoE '^#include "ui/[^/"]+"' "$src" | sed -E 's/#include //' || true)
  # tsort names the files of each circle it meets.
  if ! circles=$(ui_file_includes | tsort 2>&1 > /dev/null); then
    echo "files of src/ui include each other round a circle:" >&2
    awk '/input contains a loop/ { if (circle) print "  " circle; circle = ""; next }
         { sub(/^tsort: /, ""); circle = circle ? circle " -> " $0 : $0 }
         END { if (circle) print "  " circle }' <<< "$circles" >&2
    status=1
  fi
fi
[ "$status" -eq 0 ] && echo "No include runs up a layer or a room, and none runs round a circle in src/ui."
exit "$status"
