#!/usr/bin/env bash
# Runs a command on a private virtual X display (no window manager) and a
# private session bus with the xcb platform, for tests that need real window
# activation. Both end with the command.
#
#   bash tests/support/with-xvfb.sh <command> [arguments...]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 1; }
# shellcheck source=../../scripts/lib/x11-session.sh
source "$ROOT/scripts/lib/x11-session.sh"

WORK=$(mktemp -d)
PIDS=()
trap end_session EXIT
fail() { echo "with-xvfb: $*" >&2; exit 1; }

start_display "$WORK" "$WORK/xvfb.log"
start_session_bus "$WORK"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
