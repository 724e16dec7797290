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

# What wixl 0.101 cannot write goes in with msibuild (msitools, as wixl).
# The database's code page first, UTF-8: without one, text outside ASCII
# crashes msitools as it crashes wixl.
printf '\r\n\r\n65001\t_ForceCodepage\r\n' > "$windows_dir/codepage.idt"
msibuild "$msi" -i "$windows_dir/codepage.idt"
# The installation folder at the end of the user's PATH: "=" sets it at
# install, "-" takes it off at uninstall, and "[~];" keeps what PATH held,
# appending ours (the Windows Installer removes only what it appended).
msibuild "$msi" \
    -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
        `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
    -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
        VALUES ('UserPath', '=-Path', '[~];[INSTALLDIR]', 'UserPath')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
# The desktop program's Start menu entry under its Japanese name, beside the
# English one, as the Linux desktop entry names it.
if [ "$gui" = ON ]; then
    msibuild "$msi" -q "INSERT INTO \`Shortcut\` (\`Shortcut\`, \`Directory_\`, \`Name\`, \`Component_\`, \`Target\`,
        \`Description\`, \`WkDir\`) VALUES ('StartMenuEntryJa', 'ProgramMenuFolder', 'Trelvani シリアルポートモニタ',
        'StartMenu', '[INSTALLDIR]trelvani.exe', 'シリアルポートをスクリプトで監視・操作する', 'INSTALLDIR')"
fi
echo "Windows installer $msi"
