#!/usr/bin/env bash
# The Debian package as a user meets it: made by `make package`, checked by
# lintian, installed with apt-get, then the programs, the manual pages, the
# examples and the bash completion used from where the package put them;
# finally purged, and every file it brought must be gone. Needs root (or
# sudo) and a machine where trelvani is not installed yet.
#   scripts/check_package.sh [PACKAGE_DIR]  (build-package unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
sudo_=$([ "$(id -u)" = 0 ] || echo sudo)
apt_get() { $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"; }
fail() {
    echo "check_package: $*" >&2
    exit 1
}
step() { echo "== $*"; }

if dpkg-query -W -f='${Status}' trelvani 2>/dev/null | grep -q "install ok installed"; then
    fail "trelvani is installed already; remove it first (apt-get purge trelvani)"
fi

step "make package"
make --no-print-directory package PACKAGE_DIR="$build"
version=$(sed -n 's/^project(trelvani VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(realpath "$build/trelvani_${version}_amd64.deb")
[ -f "$deb" ] || fail "no package $deb"

step "lintian"
lintian --fail-on error,warning "$deb"
# What lintian only tells at its lower levels, and Debian's own packages get
# right: the build flags (hardening) and the strip.
findings=$(lintian --info --pedantic \
    --tags hardening-no-bindnow,hardening-no-fortify-functions,binary-has-unneeded-section "$deb")
[ -z "$findings" ] || fail "lintian: $findings"
maintainer=$(dpkg-deb --field "$deb" Maintainer)
! grep -qiE "@example\.(org|com|net)>" <<< "$maintainer" || fail "the maintainer is a placeholder: $maintainer"

step "apt-get install $deb"
installed=0
# Whatever fails from here on, the machine is left without the package.
trap '[ $installed = 1 ] && apt_get purge trelvani > /dev/null' EXIT
apt_get install "$deb" > /dev/null
installed=1
files=$(mktemp)
dpkg -L trelvani | while read -r path; do [ -d "$path" ] || echo "$path"; done > "$files"
echo "   $(wc -l < "$files") files"

step "trelvani-cli --version"
got=$(trelvani-cli --version)
[ "$got" = "trelvani-cli $version" ] || fail "--version said '$got', the package is $version"
echo "   $got"

step "the examples compile and the demo runs on loopback"
examples=/usr/share/doc/trelvani/examples
for script in "$examples"/*.scr; do
    trelvani-cli compile "$script" > /dev/null || fail "$script does not compile"
done
trelvani-cli run --port loopback --timeout 60 "$examples/demo.scr" > /dev/null 2>&1 ||
    fail "the demo did not end well on loopback (exit status $?)"

step "manual pages"
for page in trelvani.1 trelvani-cli.1 trelvani-script.5; do
    name=${page%.*} section=${page##*.}
    path=$(man -w "$section" "$name") || fail "man -w $section $name found nothing"
    scripts/check_man_pages.sh "$path" || fail "$path does not read cleanly"
    ! zgrep -q "/usr/local" "$path" || fail "$path names /usr/local, not where the package put its files"
    echo "   $path"
done
zgrep -q "/usr/share/doc/trelvani/examples" "$(man -w 1 trelvani-cli)" ||
    fail "trelvani-cli(1) does not name the examples where the package put them"

step "bash completion"
completion=/usr/share/bash-completion/completions/trelvani-cli
bash -c "source $completion; complete -p trelvani-cli" | grep -q "_trelvani_cli" ||
    fail "sourcing $completion does not complete trelvani-cli"
tests/completion/bash_completion_test.sh "$completion"

step "zsh completion"
# Found in a folder of zsh's own search path, as zsh starts without any setup.
zsh_folder=$(zsh -fc 'for folder in $fpath; do [[ -f $folder/_trelvani-cli ]] && print -r -- $folder; done; true')
[ -n "$zsh_folder" ] || fail "_trelvani-cli is in no folder of zsh's fpath"
echo "   $zsh_folder/_trelvani-cli"

step "apt-get purge trelvani"
apt_get purge trelvani > /dev/null
installed=0
left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done < "$files")
[ -z "$left" ] || fail "left behind: $left"
[ ! -e /usr/share/doc/trelvani ] || fail "left behind: /usr/share/doc/trelvani"
hash -r
! command -v trelvani-cli > /dev/null || fail "trelvani-cli is still found on the PATH"
rm -f "$files"
echo "The package installs, works and leaves nothing behind."
