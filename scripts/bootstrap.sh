#!/usr/bin/env bash
# Makes a fresh machine ready to build and test solvane: the free-threaded
# interpreter, the project's venv, and the system packages for the C++ tests
# and benchmarks. Idempotent and quiet; safe to run before every command.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="$repo/.venv"

# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"

ensure_system_packages libgtest-dev libbenchmark-dev

python="$("$repo/scripts/provision-python.sh" | tail -n 1)"

if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; assert not sys._is_gil_enabled()' 2>/dev/null; then
    log "creating $venv"
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi

stamp="$venv/.requirements"
if ! cmp -s "$repo/requirements-dev.txt" "$stamp"; then
    log "installing Python tools into the venv"
    # The machine's pip configuration may name local indexes that are absent; pip says so per package.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$repo/requirements-dev.txt" 2>&1 \
        | { grep -v "^WARNING: Location 'file:" || true; } >&2
    cp "$repo/requirements-dev.txt" "$stamp"
fi
