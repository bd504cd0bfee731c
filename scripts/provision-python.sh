#!/usr/bin/env bash
# Provisions a free-threaded CPython 3.13 built from Debian's python3.13 source
# package. The interpreter lives in a cache outside the repository and is reused
# when present; the system's own apt configuration is never touched.
#
# Prints the path of the interpreter on its last line of stdout.
set -euo pipefail

cache="${SOLVANE_CACHE:-$HOME/.cache/solvane}"
prefix="$cache/cpython-3.13t"
python="$prefix/bin/python3.13t"

# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ -x "$python" ] && "$python" -c 'import sys, ssl, zlib, ctypes; assert not sys._is_gil_enabled()' 2>/dev/null; then
    echo "$python"
    exit 0
fi

# Build dependencies from the system's own package sources.
ensure_system_packages build-essential pkg-config libssl-dev zlib1g-dev libffi-dev libbz2-dev \
    liblzma-dev libsqlite3-dev uuid-dev xz-utils

# A private apt setup that knows only trixie's source packages.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main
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
orig=$(ls "$src_dir"/python3.13_*.orig.tar.xz 2>/dev/null | head -n 1 || true)
if [ -z "$orig" ]; then
    log "fetching the python3.13 source package from trixie"
    apt-get "${apt_opts[@]}" -qq update >/dev/null
    (cd "$src_dir" && apt-get "${apt_opts[@]}" -qq source --download-only python3.13 >/dev/null)
    orig=$(ls "$src_dir"/python3.13_*.orig.tar.xz | head -n 1)
fi

# The upstream tarball inside the source package is built as it is: Debian's
# patches target its own packaging layout, which a private prefix does not use.
build_dir="$cache/build"
rm -rf "$build_dir"
mkdir -p "$build_dir"
tar -xJf "$orig" -C "$build_dir" --strip-components=1

log "building CPython (free-threaded) into $prefix"
cd "$build_dir"
./configure --prefix="$prefix" --disable-gil --disable-test-modules \
    --with-ensurepip=install >"$cache/configure.log" 2>&1 \
    || { tail -n 40 "$cache/configure.log" >&2; exit 1; }
make -j"$(nproc)" >"$cache/make.log" 2>&1 || { tail -n 40 "$cache/make.log" >&2; exit 1; }
rm -rf "$prefix"
make install >"$cache/install.log" 2>&1 || { tail -n 40 "$cache/install.log" >&2; exit 1; }
cd "$cache"
rm -rf "$build_dir"

"$python" -c 'import sys, ssl, zlib, ctypes; assert not sys._is_gil_enabled()'
echo "$python"
