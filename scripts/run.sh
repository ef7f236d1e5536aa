#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the application.
#
#   scripts/run.sh [velmora arguments]
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) the application starts there: its
# tray icon (two eyes) opens the panel, and so does Alt+S on X11.
# On a machine without a display it starts a virtual display (Xvfb) with a tray
# host, opens the panel, searches for "git", saves a screenshot to
# build/run-artifacts/panel.png and keeps running until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/build.sh
APP="$ROOT/build/shell/velmora"
source "$ROOT/scripts/lib/x11-session.sh"
allow_web_engine_as_root

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$APP" "$@"
fi

# --- headless: a virtual display with a tray host -------------------------------
ART="$ROOT/build/run-artifacts"
mkdir -p "$ART"
WORK=$(mktemp -d)
PIDS=()
trap end_session EXIT
trap 'exit 0' INT TERM
fail() {
  echo "run: $*" >&2
  exit 1
}

export QT_QPA_PLATFORM=xcb VELMORA_DIAGNOSTICS=1
start_display "$WORK" "$ART/xvfb.log"
start_session_bus "$WORK"
start_tray_host "$ART/trayer.log"
echo "run: virtual display $DISPLAY with a tray host"

"$APP" "$@" > >(tee "$ART/velmora.log") 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
wait_until 30 "the tray icon" icon_embedded
sleep 0.5
click_tray_icon 1
wait_until 15 "the panel" panel_shown
xdotool type --delay 40 "git"
sleep 1.5
import -window root "$ART/panel.png" || true
echo "run: the panel is open with a search for \"git\"; screenshot: $ART/panel.png"
echo "run: velmora runs on $DISPLAY (pid $APP_PID); press Ctrl+C to stop"
wait "$APP_PID"
