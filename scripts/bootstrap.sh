#!/usr/bin/env bash
# Installs the system packages that the C++ tests and benchmarks need.
# Idempotent and quiet; safe to run before every command.
set -euo pipefail

# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_system_packages libgtest-dev libbenchmark-dev
