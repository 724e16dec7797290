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
# Usage: scripts/layers.sh [SOURCE_DIR (src)]
set -euo pipefail

src=${1:-src}
declare -A layer=([platform]=0 [text]=0 [channel]=1 [recording]=1 [compiler]=2 [port]=2 [transfer]=3 [engine]=4 [link]=5
                  [setup]=6 [cli]=7 [ui]=7)

status=0
for folder in $(for f in "${!layer[@]}"; do echo "${layer[$f]} $f"; done | sort -n | cut -d' ' -f2); do
  [ -d "$src/$folder" ] || continue
  used=()
  while IFS=: read -r file line included; do
    target=${included%%/*}
    [ "$target" = "$folder" ] && continue
    used+=("$target")
    if [ -z "${layer[$target]+set}" ]; then
      echo "$file:$line: includes \"$included\" from a folder that is no layer" >&2
      status=1
    elif [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
      echo "$file:$line: \"$included\" runs up from $folder (layer ${layer[$folder]}) to $target (layer ${layer[$target]})" >&2
      status=1
    fi
  done < <(grep -rnoE '^#include "[a-z_]+/[^"]+"' "$src/$folder" | sed -E 's/#include "([^"]+)"/\1/')
  printf '%d %-10s -> %s\n' "${layer[$folder]}" "$folder" \
    "$(printf '%s\n' "${used[@]}" | sort -u | grep . | tr '\n' ' ' || true)"
done
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${layer[$folder]+set}" ]; then
    echo "$src/$folder has no layer: add it to scripts/layers.sh" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "No include runs up a layer."
exit "$status"
