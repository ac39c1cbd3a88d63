#!/usr/bin/env bash
# Builds a Windows Qt for the cross-build from Debian's own source of the
# Qt the Linux build uses (qt6-base), with only what Kavel uses: Core, Gui,
# Widgets, PrintSupport, Sql with its bundled SQLite driver (the archive of
# configurations; no PostgreSQL driver on Windows), Test for the cross-built
# unit tests, the windows platform plugin and the vista style. Installs it into
#   ~/.cache/kavel/qt-<version>-mingw-<hash>   (KAVEL_QT_CACHE overrides the parent)
# keyed by the Qt version and this script's and the toolchain file's hash,
# and does nothing when that folder is there. Prints the folder's path on
# its last line. About half an hour on two cores; run it under `nice` beside
# other work.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
toolchain=$root/cmake/mingw-w64-x86_64.cmake

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
upstream=${qt_version%%+*}
hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
cache_parent=${KAVEL_QT_CACHE:-$HOME/.cache/kavel}
prefix=$cache_parent/qt-$upstream-mingw-$hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kavel-qt.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Sources come from the archive that served the installed packages: its
# address, suite and component as apt itself reports them, written as a
# deb-src entry into a private apt configuration under $work (the machine's
# own sources and lists stay untouched, and it all goes with $work).
#   fetch_source <installed binary package> <source package>
# downloads the source of the installed version into $work/dl-<source>.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
fetch_source() {
  local binary=$1 source=$2 line uri dist suite component version apt
  line=$(apt-cache policy "$binary" | awk '/^ +\*\*\*/{getline; print; exit}')
  read -r _ uri dist _ <<<"$line"
  suite=${dist%%/*}
  component=${dist#*/}
  if [ -z "$uri" ] || [ "$suite" = "$dist" ]; then
    echo "qt.sh: cannot tell which archive served $binary ($line)" >&2
    exit 1
  fi
  version=$(dpkg-query -W -f='${Version}' "$binary")
  apt=$work/apt-$source
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$work/dl-$source"
  if [ -r "$keyring" ]; then
    echo "deb-src [signed-by=$keyring] $uri $suite $component" >"$apt/sources.list"
  else
    echo "deb-src $uri $suite $component" >"$apt/sources.list"
  fi
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
              -o Debug::NoLocking=1 -q)
  apt-get "${opts[@]}" update >/dev/null 2>&1
  (cd "$work/dl-$source" && apt-get "${opts[@]}" source --download-only "$source=$version" >/dev/null 2>&1) || {
    echo "qt.sh: the archive at $uri gave no source of $source $version" >&2
    exit 1
  }
}

# Qt as released (the orig tarball): Debian's changes to it are for Linux.
fetch_source qt6-base-dev qt6-base
mkdir "$work/src"
tar -xf "$(ls "$work"/dl-qt6-base/qt6-base_*.orig.tar.* | head -n1)" -C "$work/src" --strip-components=1

# Debian's Qt comes without the SQLite that Qt bundles (Debian's Qt uses the
# system's); the Windows Qt has none to use, so the same SQLite as the
# machine's, from Debian's source of it, goes where Qt's build looks for it:
# its single-file form, made by SQLite's own build (tclsh).
sqlite_dir=$work/src/src/3rdparty/sqlite
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
  fetch_source libsqlite3-0 sqlite3
  dpkg-source --no-check -x "$work"/dl-sqlite3/*.dsc "$work/sqlite" >/dev/null
  mkdir -p "$work/sqlite-build" "$sqlite_dir"
  (cd "$work/sqlite-build" && "$work/sqlite/configure" >/dev/null && make sqlite3.c >/dev/null) || {
    echo "qt.sh: SQLite's single-file source could not be made" >&2
    exit 1
  }
  cp "$work/sqlite-build/sqlite3.c" "$work/sqlite-build/sqlite3.h" "$sqlite_dir/"
fi

# OpenGL stays on and is loaded at run time (dynamicgl, Qt's default on
# Windows): turning it or Direct2D off needs changes to Qt's source.
# Debian's source has no wintab, so tablet input is off.
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DBUILD_SHARED_LIBS=ON \
  -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF \
  -DFEATURE_sql_psql=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
  -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_testlib=ON -DFEATURE_printsupport=ON -DFEATURE_widgets=ON \
  >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log" >&2; exit 1; }
ninja -C "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 || { grep -B2 -A20 -m3 'FAILED\|error:' "$work/build.log" >&2; exit 1; }
# Marked complete last, so an interrupted build is built again next time.
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
touch "$prefix/.complete"
echo "$prefix"
