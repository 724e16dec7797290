#!/usr/bin/env bash
# The Windows installer: an MSI, built with wixl from cmake/windows/trelvani.wxs
# and the folder `make windows` fills (the programs and everything beside
# them), whose files wixl-heat lists as the components of ProgramFiles.
#   scripts/package_msi.sh WINDOWS_DIR GUI(ON|OFF)
# writes WINDOWS_DIR/trelvani-VERSION-x64.msi.
set -euo pipefail
cd "$(dirname "$0")/.."
windows_dir=$1 gui=$2
# wixl takes the files by paths relative to the working folder.
folder=$(realpath --relative-to=. "$windows_dir/trelvani-win64")
version=$(sed -n 's/^project(trelvani VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -d "$windows_dir/trelvani-win64" ] || { echo "package_msi: no $folder: run make windows first" >&2; exit 1; }
files_wxs=$windows_dir/trelvani-files.wxs
(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) |
    wixl-heat --prefix "" --directory-ref INSTALLDIR --component-group ProgramFiles --var var.SourceDir --win64 > "$files_wxs"
msi=$windows_dir/trelvani-$version-x64.msi
wixl --arch x64 -D Version="$version" -D SourceDir="$folder" -D IconFile=src/ui/data/trelvani.ico -D Gui="$gui" -D Win64=yes \
    -o "$msi" cmake/windows/trelvani.wxs "$files_wxs"
echo "Windows installer $msi"
