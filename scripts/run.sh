#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
exec ./build/shell/velmora "$@"
