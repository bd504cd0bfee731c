# Shared by the provisioning scripts; sourced, not run.

log() { printf '[%s] %s\n' "$(basename "$0" .sh)" "$*" >&2; }

# Installs the Debian packages named as arguments that are not installed yet.
ensure_system_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        log "installing ${missing[*]}"
        apt-get update -qq >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}
