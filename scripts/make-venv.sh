#!/usr/bin/env bash
# Makes a venv on the free-threaded CPython of the given version (provisioned
# first if need be) holding the pinned tools of requirements-dev.txt.
# Idempotent and quiet; safe to run before every command.
#
# Usage: make-venv.sh VERSION VENV
set -euo pipefail
version="${1:?usage: make-venv.sh VERSION VENV}"
venv="${2:?usage: make-venv.sh VERSION VENV}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"

python="$("$repo/scripts/provision-python.sh" "$version" | tail -n 1)"

# A venv made by another interpreter (a rebuilt one, or another version) is made anew.
if [ ! -x "$venv/bin/python" ] || [ "$(readlink -f "$venv/bin/python")" != "$(readlink -f "$python")" ] \
    || ! "$venv/bin/python" -c 'import sys; assert not sys._is_gil_enabled()' 2>/dev/null; then
    log "creating $venv"
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi

stamp="$venv/.requirements"
if ! cmp -s "$repo/requirements-dev.txt" "$stamp"; then
    log "installing Python tools into $venv"
    # The machine's pip configuration may name local indexes that are absent; pip says so per package.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$repo/requirements-dev.txt" 2>&1 \
        | { grep -v "^WARNING: Location 'file:" || true; } >&2
    cp "$repo/requirements-dev.txt" "$stamp"
fi
