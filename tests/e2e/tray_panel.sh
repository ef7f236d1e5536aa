#!/usr/bin/env bash
# End-to-end test of the tray application on a virtual X display.
#
#   bash tests/e2e/tray_panel.sh <build folder>
#
# Starts Xvfb and a tray host (trayer), runs the built application with a
# temporary HOME, and checks as a user would: the tray icon appears; clicking it
# maps the panel at 400x855; typing a query lists catalog skills; Alt+S hides
# and shows the panel; Quit in the tray menu ends the process with status 0.
# Then, in a second run: `velmora --toggle` reaches the running instance and
# SIGTERM ends it with status 0. Screenshots and the application's output go to
# <build folder>/e2e-artifacts/.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
APP="$BUILD/shell/velmora"
ART="$BUILD/e2e-artifacts"
[ -x "$APP" ] || { echo "e2e: no application at $APP" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
# shellcheck source=../../scripts/lib/x11-session.sh
source "$ROOT/scripts/lib/x11-session.sh"
rm -rf "$ART"
mkdir -p "$ART"

WORK=$(mktemp -d)
PIDS=()
trap end_session EXIT

fail() {
  echo "e2e FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$ART/failure.png" 2>/dev/null || true
  echo "--- application output" >&2
  cat "$ART"/app*.log >&2 2>/dev/null || true
  exit 1
}

start_app() {
  "$APP" >"$1" 2>&1 &
  APP_PID=$!
  PIDS+=("$APP_PID")
}
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

# No catalog server (the refresh fails at once); README and release lookups would
# go to a closed port on this machine; no analytics identifier (signals dropped).
private_environment "$WORK"
export VELMORA_CATALOG_SERVER="" VELMORA_RAW_HOST="http://127.0.0.1:9"
export VELMORA_RELEASE_FEED="" VELMORA_ANALYTICS_APP_ID=""
export VELMORA_DIAGNOSTICS=1 QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
# No session bus: the tray icon uses the X11 tray protocol that trayer speaks.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
allow_web_engine_as_root

start_display "$WORK" "$ART/xvfb.log"
start_tray_host "$ART/trayer.log"

# --- first run: tray icon, panel, search, shortcut, Quit ------------------------
LOG1="$ART/app-run1.log"
start_app "$LOG1"
wait_until 30 "the tray icon" icon_embedded
sleep 0.5

click_tray_icon 1
wait_until 15 "the panel after a tray click" panel_shown
PANEL=$(panel_window)
read -r w h px py < <(geometry "$PANEL")
[ "$w" -eq 400 ] && [ "$h" -eq 855 ] || fail "panel is ${w}x${h}, expected 400x855"
# Right-aligned tray: 20 points from the screen's right edge.
[ $((px + w)) -eq $((1280 - 20)) ] || fail "panel's right edge at $((px + w)), expected 1260"
echo "e2e: panel mapped at ${w}x${h}+${px}+${py}"
panel_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$PANEL" ]; }
wait_until 10 "the panel to take the keyboard focus" panel_focused

xdotool type --delay 40 "git"
wait_until 20 "search results for \"git\"" \
  grep -qE '^\[ContentView\] Results for "git": [1-9][0-9]* ' "$LOG1"
grep -E '^\[ContentView\] Results for "git":' "$LOG1" | tail -n1
sleep 0.3
import -window "$PANEL" "$ART/panel.png" || fail "panel screenshot"
import -window root "$ART/screen.png" || true

xdotool key alt+s
wait_until 10 "Alt+S to hide the panel" panel_hidden
xdotool key alt+s
wait_until 10 "Alt+S to show the panel again" panel_shown
echo "e2e: Alt+S hides and shows the panel"

click_tray_icon 3
wait_until 10 "the tray menu" menu_open
read -r mw mh mx my < <(geometry "$(menu_window)")
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
wait_until 15 "the application to quit" app_ended
status=0
wait "$APP_PID" || status=$?
[ "$status" -eq 0 ] || fail "Quit ended the application with status $status"
echo "e2e: Quit from the tray menu ended the application with status 0"

# --- second run: velmora --toggle, SIGTERM --------------------------------------
LOG2="$ART/app-run2.log"
start_app "$LOG2"
wait_until 30 "the tray icon (second run)" icon_embedded
"$APP" --toggle >"$ART/toggle.log" 2>&1 || fail "velmora --toggle found no running instance"
wait_until 10 "the panel after velmora --toggle" panel_shown
"$APP" --toggle >>"$ART/toggle.log" 2>&1 || fail "second velmora --toggle failed"
wait_until 10 "the panel to hide after velmora --toggle" panel_hidden
echo "e2e: velmora --toggle reaches the running instance"

kill -TERM "$APP_PID"
wait_until 15 "the application to end on SIGTERM" app_ended
status=0
wait "$APP_PID" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
echo "e2e: SIGTERM ended the application with status 0"

echo "e2e: passed (artifacts in $ART)"
