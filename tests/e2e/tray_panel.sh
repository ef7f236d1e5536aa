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

BUILD=$(cd "${1:-build}" && pwd)
APP="$BUILD/shell/velmora"
ART="$BUILD/e2e-artifacts"
[ -x "$APP" ] || { echo "e2e: no application at $APP" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
rm -rf "$ART"
mkdir -p "$ART"

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "e2e FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$ART/failure.png" 2>/dev/null || true
  echo "--- application output" >&2
  cat "$ART"/app*.log >&2 2>/dev/null || true
  exit 1
}

# wait_until <seconds> <description> <command...>: polls every 0.1 s.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# --- a private environment: temporary HOME and XDG folders, no network ---------
mkdir -p "$WORK"/{home,data,config,cache,runtime}
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
# No catalog server (the refresh fails at once); README and release lookups go
# to a closed port on this machine; no analytics identifier (signals dropped).
export VELMORA_CATALOG_SERVER="" VELMORA_RAW_HOST="http://127.0.0.1:9"
export VELMORA_RELEASE_FEED="" VELMORA_ANALYTICS_APP_ID=""
export VELMORA_DIAGNOSTICS=1 QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
# No session bus: the tray icon uses the X11 tray protocol that trayer speaks.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# --- display and tray host ------------------------------------------------------
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$ART/xvfb.log" 2>&1 &
PIDS+=($!)
exec 3>&-
wait_until 20 "the X server" test -s "$WORK/display"
export DISPLAY=":$(head -n1 "$WORK/display")"

trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --transparent false --expand true >"$ART/trayer.log" 2>&1 &
PIDS+=($!)
tray_host() { xdotool search --name '^panel$' 2>/dev/null | head -n1; }
tray_host_up() { [ -n "$(tray_host)" ]; }
wait_until 20 "the tray host" tray_host_up
TRAY=$(tray_host)

# --- helpers over the application's windows ------------------------------------
# "W H X Y" of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                          /^  Width/{w=$NF} /^  Height/{h=$NF} END{print w, h, x, y}'
}
# The mapped panel window (the application's window taller than 800), or nothing.
panel_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^velmora$' 2>/dev/null); do
    read -r width height _ _ < <(geometry "$w")
    if [ "$height" -gt 800 ]; then echo "$w"; return 0; fi
  done
}
panel_shown() { [ -n "$(panel_window)" ]; }
panel_hidden() { [ -z "$(panel_window)" ]; }
icon_embedded() { xwininfo -tree -id "$TRAY" | grep -q '("velmora" "velmora")'; }
# The tray icon's centre (the tray host holds only our icon).
icon_centre() {
  read -r w h x y < <(geometry "$TRAY")
  echo $((x + w / 2)) $((y + h / 2))
}
# The open tray menu: a small mapped window of ours below the tray.
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^velmora$' 2>/dev/null); do
    read -r width height _ y < <(geometry "$w")
    if [ "$height" -lt 200 ] && [ "$width" -gt 40 ] && [ "$y" -gt 5 ]; then echo "$w"; return 0; fi
  done
}
menu_open() { [ -n "$(menu_window)" ]; }

start_app() {
  "$APP" >"$1" 2>&1 &
  APP_PID=$!
  PIDS+=("$APP_PID")
}

# --- first run: tray icon, panel, search, shortcut, Quit ------------------------
LOG1="$ART/app-run1.log"
start_app "$LOG1"
wait_until 30 "the tray icon" icon_embedded
sleep 0.5
read -r cx cy < <(icon_centre)
echo "e2e: tray icon at $cx,$cy"

xdotool mousemove "$cx" "$cy" click 1
wait_until 15 "the panel after a tray click" panel_shown
PANEL=$(panel_window)
read -r w h px py < <(geometry "$PANEL")
[ "$w" -eq 400 ] && [ "$h" -eq 855 ] || fail "panel is ${w}x${h}, expected 400x855"
# Right-aligned tray: 20 points from the screen's right edge, 4 below the icon.
[ $((px + w)) -eq $((1280 - 20)) ] || fail "panel's right edge at $((px + w)), expected 1260"
echo "e2e: panel mapped at ${w}x${h}+${px}+${py}"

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

read -r cx cy < <(icon_centre)
xdotool mousemove "$cx" "$cy" click 3
wait_until 10 "the tray menu" menu_open
read -r mw mh mx my < <(geometry "$(menu_window)")
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
status=0
wait_until 15 "the application to quit" bash -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID" || status=$?
[ "$status" -eq 0 ] || fail "Quit ended the application with status $status"
echo "e2e: Quit from the tray menu ended the application with status 0"

# --- second run: velmora --toggle, a second launch, SIGTERM ---------------------
LOG2="$ART/app-run2.log"
start_app "$LOG2"
wait_until 30 "the tray icon (second run)" icon_embedded
"$APP" --toggle >"$ART/toggle.log" 2>&1 || fail "velmora --toggle found no running instance"
wait_until 10 "the panel after velmora --toggle" panel_shown
"$APP" --toggle >>"$ART/toggle.log" 2>&1 || fail "second velmora --toggle failed"
wait_until 10 "the panel to hide after velmora --toggle" panel_hidden
echo "e2e: velmora --toggle reaches the running instance"

kill -TERM "$APP_PID"
status=0
wait_until 15 "the application to end on SIGTERM" bash -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
echo "e2e: SIGTERM ended the application with status 0"

echo "e2e: passed (artifacts in $ART)"
