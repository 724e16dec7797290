#!/usr/bin/env bash
# Qt for Windows, built once per machine from Debian's own source of the Qt
# the Linux build uses, with the MinGW-w64 cross compiler and Debian's Qt
# tools (moc, rcc, uic) as the host tools. Only what the desktop program and
# its tests need: Core, Gui, Widgets, Test, the windows, offscreen and minimal
# platform plugins and the Windows styles.
#
# It lands in CACHE_DIR/qt-windows-<version>-<key>, the key a hash of the
# version, the compiler, the toolchain file, the options and the patches in
# scripts/qt-windows-patches/: a second build on this machine, from any clone,
# finds it there and builds nothing. Run by `make qt-windows`, which installs
# the packages it needs first; the source entry apt needs to fetch the source
# is added only when apt has none.
#
#   scripts/build_qt_windows.sh CACHE_DIR               build unless cached
#   scripts/build_qt_windows.sh --print-prefix CACHE_DIR  the folder only
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/toolchains/x86_64-w64-mingw32.cmake
patches=$here/qt-windows-patches

print_only=false
if [ "${1:-}" = --print-prefix ]; then
  print_only=true
  shift
fi
cache=${1:?usage: build_qt_windows.sh [--print-prefix] CACHE_DIR}

fail() {
  echo "build_qt_windows: $*" >&2
  exit 1
}

# The host tools and the source must be the same Qt: the version of the one
# installed is the version fetched.
package_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2> /dev/null) ||
  fail "qt6-base-dev is not installed (make qt-windows installs it)"
qt_version=${package_version%%+*}

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF
  # Debian's source leaves out the Wacom tablet header.
  -DFEATURE_tabletevent=OFF
  # Qt's own zlib, inside Qt6Core.dll: no zlib1.dll to ship beside it.
  -DFEATURE_system_zlib=OFF
  # Nothing here reads JPEG, GIF or ICO images or Markdown (the icons are PNG,
  # built into Qt6Gui.dll), nor draws through the Direct2D platform plugin:
  # the windows plugin draws, and keeps the Direct2D font support it needs.
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_direct2d1_1=OFF
)

key=$({
  echo "$package_version"
  x86_64-w64-mingw32-g++-posix --version | head -n 1
  cat "$toolchain"
  printf '%s\n' "${options[@]}"
  cat "$patches"/*.patch
} | sha256sum | cut -c 1-16)
prefix=$cache/qt-windows-$qt_version-$key
# Written last, once everything is installed: a build stopped half-way is
# never taken for a finished one.
stamp=$prefix/.complete

if $print_only; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9> "$cache/qt-windows.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "Qt $qt_version for Windows: $prefix (built before)"
  exit 0
fi

# apt fetches a source only from a deb-src entry: one like the machine's own
# entries for its Debian suites, added once.
add_source_entry() {
  apt-cache showsrc qt6-base 2> /dev/null | grep -q '^Package: qt6-base$' && return 0
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$sources" > /etc/apt/sources.list.d/trelvani-deb-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/trelvani-deb-src.list
  fi
  echo "Added deb-src entries for the source of qt6-base"
  apt-get update -qq
}

# The source and the build, kept until Qt is installed: a build that was
# stopped (a CI run out of time, a machine switched off) goes on where it
# was the next time, when it was for the same key.
work=$cache/qt-windows-work
log=$work/build.log
started=$SECONDS
run() {
  "$@" >> "$log" 2>&1 || {
    tail -n 40 "$log" >&2
    fail "failed: $* (the whole output is in $log)"
  }
}

# Fetches and patches the source and configures the build in $work.
prepare() {
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  add_source_entry
  (cd "$work" && run apt-get source -q "qt6-base=$package_version")
  local source_dir
  source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
  [ -d "$source_dir" ] || fail "apt-get source left no qt6-base folder in $work"
  for patch in "$patches"/*.patch; do
    run patch -d "$source_dir" -p1 --forward -i "$patch"
  done
  run cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}"
  echo "$key" > "$work/key"
  echo "Configured in $((SECONDS - started)) s; building"
}

if [ "$(cat "$work/key" 2> /dev/null)" = "$key" ] && [ -f "$work/build/build.ninja" ]; then
  echo "Going on with the build of Qt $qt_version for Windows stopped before (log: $log)"
else
  echo "Building Qt $qt_version for Windows into $prefix (about 35 minutes on 2 cores; log: $log)"
  prepare
fi
run cmake --build "$work/build"
run cmake --install "$work/build"
touch "$stamp"
rm -rf "$work"
echo "Qt $qt_version for Windows built in $((SECONDS - started)) s: $prefix"
