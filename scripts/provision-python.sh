#!/usr/bin/env bash
# Provisions a free-threaded CPython built from Debian's source package of the
# version given as the argument: 3.13 from trixie, 3.14 from sid. Each
# interpreter lives in a cache outside the repository and is reused when
# present; the system's own apt configuration is never touched.
#
# Usage: provision-python.sh 3.13|3.14
# Prints the path of the interpreter on its last line of stdout.
set -euo pipefail

version="${1:?usage: provision-python.sh 3.13|3.14}"
case "$version" in
    3.13) suite=trixie ;;
    3.14) suite=sid ;;
    *) echo "provision-python.sh: no Debian suite known for CPython $version" >&2; exit 2 ;;
esac
package="python$version"

cache="${SOLVANE_CACHE:-$HOME/.cache/solvane}"
prefix="$cache/cpython-${version}t"
python="$prefix/bin/python${version}t"

# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usable() { [ -x "$python" ] && "$python" -c 'import sys, ssl, zlib, ctypes; assert not sys._is_gil_enabled()' 2>/dev/null; }
reuse_if_usable() {
    if usable; then
        echo "$python"
        exit 0
    fi
}

reuse_if_usable
# Several work trees share the cache: one of them builds, the others wait and reuse.
mkdir -p "$cache"
exec 9>"$cache/provision-${version}t.lock"
flock 9
reuse_if_usable

# Build dependencies from the system's own package sources.
ensure_system_packages build-essential pkg-config libssl-dev zlib1g-dev libffi-dev libbz2-dev \
    liblzma-dev libsqlite3-dev uuid-dev xz-utils

# A private apt setup per suite that knows only that suite's source packages.
apt_dir="$cache/apt-$suite"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
SOURCES
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::Etc::PreferencesParts=$apt_dir/prefs"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache::Archives=$apt_dir/archives"
          -o "Dir::Cache=$apt_dir"
          -o "APT::Sandbox::User=root")

src_dir="$cache/src"
mkdir -p "$src_dir"
find_orig() { ls "$src_dir/${package}"_*.orig.tar.xz 2>/dev/null | sort -V | tail -n 1; }
orig=$(find_orig || true)
if [ -z "$orig" ]; then
    log "fetching the $package source package from $suite"
    apt-get "${apt_opts[@]}" -qq update >/dev/null
    (cd "$src_dir" && apt-get "${apt_opts[@]}" -qq source --download-only "$package" >/dev/null) \
        || { log "the $package source package cannot be fetched from $suite"; exit 1; }
    orig=$(find_orig)
fi

# The upstream tarball inside the source package is built as it is: Debian's
# patches target its own packaging layout, which a private prefix does not use.
build_dir="$cache/build-${version}t"
logs="$cache/logs-${version}t"
rm -rf "$build_dir" "$logs"
mkdir -p "$build_dir" "$logs"
tar -xJf "$orig" -C "$build_dir" --strip-components=1

log "building CPython $version (free-threaded) into $prefix"
cd "$build_dir"
./configure --prefix="$prefix" --disable-gil --disable-test-modules \
    --with-ensurepip=install >"$logs/configure.log" 2>&1 \
    || { tail -n 40 "$logs/configure.log" >&2; exit 1; }
make -j"$(nproc)" >"$logs/make.log" 2>&1 || { tail -n 40 "$logs/make.log" >&2; exit 1; }
rm -rf "$prefix"
make install >"$logs/install.log" 2>&1 || { tail -n 40 "$logs/install.log" >&2; exit 1; }
cd "$cache"
rm -rf "$build_dir"

usable || { log "the CPython $version build lacks a module the project needs"; exit 1; }
echo "$python"
