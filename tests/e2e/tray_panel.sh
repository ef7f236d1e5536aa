#!/usr/bin/env bash
# End-to-end test of the tray application on a virtual X display.
#
#   bash tests/e2e/tray_panel.sh <build folder>
#
# Starts Xvfb and a tray host (trayer), runs the built application with a
# temporary HOME, and checks as a user would: the tray icon appears; clicking it
# maps the panel at 400x855 with the start page; typing a query lists catalog
# skills; clicking a row widens the panel to 750x855 with the README (served by
# a small HTTP server on 127.0.0.1) in the detail pane, and the panel stays shown
# and active after it; Esc narrows it to 400 again; the Installed tab shows the
# dashboard; Alt+S hides the panel (one hide) and shows it; Alt+S followed at once
# by a tray click shows it again; Quit in the tray menu ends the process with
# status 0.
# Then, in a second run: a second start of the application toggles the first
# and leaves, `velmora --toggle` reaches the running instance, and SIGTERM ends
# it with status 0. Screenshots and the application's output go to
# <build folder>/e2e-artifacts/, one screenshot per step (NN-step.png).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
APP="$BUILD/shell/velmora"
ART="$BUILD/e2e-artifacts"
[ -x "$APP" ] || { echo "e2e: no application at $APP" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo import python3; do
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

# The raw-file host: answers every README request with the same markdown.
start_readme_server() {
  python3 - "$WORK/readme-port" >"$ART/readme-server.log" 2>&1 <<'PY' &
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if not self.path.endswith("/README.md"):
            self.send_response(404); self.end_headers(); return
        body = ("# End-to-end README\n\nServed for `%s` by the test's own server.\n\n"
                "- one\n- two\n- three\n" % self.path).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, fmt, *args):
        sys.stderr.write("readme-server: " + fmt % args + "\n")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
  PIDS+=("$!")
  wait_until 10 "the README server" test -s "$WORK/readme-port"
}

# No catalog server (the refresh is skipped); README requests go to the test's
# server on this machine, release lookups nowhere; no analytics identifier
# (signals dropped).
private_environment "$WORK"
start_readme_server
export VELMORA_CATALOG_SERVER="" VELMORA_RAW_HOST="http://127.0.0.1:$(cat "$WORK/readme-port")"
export VELMORA_RELEASE_FEED="" VELMORA_ANALYTICS_APP_ID=""
export VELMORA_DIAGNOSTICS=1 QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
unset WAYLAND_DISPLAY
allow_web_engine_as_root

start_display "$WORK" "$ART/xvfb.log"
# A private session bus with no tray watcher on it: the tray icon uses the X11
# tray protocol that trayer speaks.
start_session_bus "$WORK"
start_tray_host "$ART/trayer.log"

# --- first run: tray icon, panel, search, shortcut, Quit ------------------------
LOG1="$ART/app-run1.log"
start_app "$LOG1"
wait_until 30 "the tray icon" icon_embedded
sleep 0.5

shot() { import -window "$PANEL" "$ART/$1.png" || fail "screenshot $1"; }
shows() { grep -qF "[ContentView] Showing $1" "$LOG1"; }
last_shown() { grep -F "[ContentView] Showing" "$LOG1" | tail -n1; }
showing_now() { last_shown | grep -qF "Showing $1"; }
panel_size_is() {
  local w h
  read -r w h _ _ < <(geometry "$PANEL")
  [ "$w" -eq "$1" ] && [ "$h" -eq 855 ]
}
# No window manager runs: the active window is the one with the input focus.
panel_active() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$PANEL" ]; }

hidden_lines() { grep -c '^\[AppDelegate\] Panel hidden' "$LOG1" || true; }
shown_lines() { grep -c '^\[AppDelegate\] Panel shown' "$LOG1" || true; }

click_tray_icon 1
wait_until 15 "the panel after a tray click" panel_shown
# Only the two Alt+S presses below may hide the panel before the tray menu
# opens; the hides are counted when it has.
hidden_at_first_showing=$(hidden_lines)
PANEL=$(panel_window)
read -r w h px py < <(geometry "$PANEL")
[ "$w" -eq 400 ] && [ "$h" -eq 855 ] || fail "panel is ${w}x${h}, expected 400x855"
# Right-aligned tray: 20 points from the screen's right edge.
[ $((px + w)) -eq $((1280 - 20)) ] || fail "panel's right edge at $((px + w)), expected 1260"
echo "e2e: panel mapped at ${w}x${h}+${px}+${py}"
panel_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$PANEL" ]; }
wait_until 10 "the panel to take the keyboard focus" panel_focused
wait_until 10 "the start page" showing_now "the start page at width 400"
sleep 0.3
shot 01-start-page
import -window root "$ART/screen.png" || true
echo "e2e: the panel opens on the start page"

xdotool type --delay 40 "git"
wait_until 20 "search results for \"git\"" \
  grep -qE '^\[ContentView\] Results for "git": [1-9][0-9]* ' "$LOG1"
grep -E '^\[ContentView\] Results for "git":' "$LOG1" | tail -n1
wait_until 10 "the result list" showing_now "the results at width 400"
sleep 0.3
shot 02-results

# The second row's description: below the toolbar, the search field, the first
# row and the second row's name.
xdotool mousemove $((px + 120)) $((py + 182)) click 1
wait_until 10 "the detail pane" showing_now "the results with the detail pane at width 750"
wait_until 10 "the panel to widen to 750" panel_size_is 750
read -r w h px py < <(geometry "$PANEL")
[ $((px + w)) -eq $((1280 - 20)) ] || fail "widened panel's right edge at $((px + w)), expected 1260"
wait_until 20 "the README in the detail pane" grep -qF "[ContentView] README shown for" "$LOG1"
grep -F "[ContentView] README shown for" "$LOG1" | tail -n1
# The first README must not recreate the window: it stays shown and active. (A
# late loss of the activation would hide the panel: the count of hides at the
# tray menu sees it, and the next steps need the panel's window and keyboard.)
wait_until 10 "the panel to be active with the README" panel_active
panel_shown || fail "the panel hid after the first README"
[ "$(panel_window)" = "$PANEL" ] || fail "the panel's window changed after the first README"
panel_size_is 750 || fail "the panel is no longer 750x855 after the first README"
sleep 0.5  # the page drawn, for the screenshot
shot 03-detail-readme
echo "e2e: a row click shows the README at 750x855; the panel stays shown and active"

xdotool key Escape
wait_until 10 "Esc to close the detail pane" showing_now "the results at width 400"
wait_until 10 "the panel to narrow to 400" panel_size_is 400
panel_shown || fail "Esc with the detail pane open hid the panel"
[ "$(panel_window)" = "$PANEL" ] || fail "the panel's window changed after the first README"
sleep 0.3
shot 04-after-esc
echo "e2e: Esc closes the detail pane and narrows the panel to 400"

# Empty the query, then the Installed tab (the left one of the two at the
# toolbar's right end).
xdotool key ctrl+a BackSpace
wait_until 10 "the start page again" showing_now "the start page"
read -r w h px py < <(geometry "$PANEL")
xdotool mousemove $((px + w - 10 - 25 - 2 - 12)) $((py + 24)) click 1
wait_until 10 "the Installed dashboard" showing_now "the dashboard at width 400"
sleep 0.3
shot 05-installed-dashboard
echo "e2e: the Installed tab shows the dashboard"

hidden_before=$(hidden_lines)
shown_before=$(shown_lines)
xdotool key alt+s
wait_until 10 "Alt+S to hide the panel" panel_hidden
xdotool key alt+s
# "Panel shown" from the second Alt+S: the application has handled all that the
# first one set off before it.
wait_until 10 "Alt+S to show the panel again" test "$(shown_lines)" -gt "$shown_before"
wait_until 10 "the panel mapped again" panel_shown
[ "$(hidden_lines)" -eq $((hidden_before + 1)) ] ||
  fail "Alt+S printed \"Panel hidden\" $(($(hidden_lines) - hidden_before)) times, expected once"
echo "e2e: Alt+S hides (once) and shows the panel"

# A tray click right after Alt+S hid the panel (within the 300 ms that guard
# against the click that took the activation) shows it again.
hidden_before=$(hidden_lines)
shown_before=$(shown_lines)
read -r cx cy < <(icon_centre)
xdotool key alt+s mousemove "$cx" "$cy" click 1
wait_until 10 "Alt+S and the tray click to hide and show the panel" \
  test "$(shown_lines)" -gt "$shown_before"
wait_until 10 "the panel mapped after the tray click" panel_shown
[ "$(hidden_lines)" -eq $((hidden_before + 1)) ] || fail "Alt+S did not hide the panel once"
wait_until 10 "the panel to take the keyboard focus after the tray click" panel_active
echo "e2e: a tray click right after Alt+S shows the panel"

# The tray menu opens on a click that the application handles after all that
# came before it (the panel's taking of the focus among them).
click_tray_icon 3
wait_until 10 "the tray menu" menu_open
hides=$(($(hidden_lines) - hidden_at_first_showing))
[ "$hides" -eq 2 ] || fail "the panel hid $hides times from its first showing to the tray menu, expected 2 (the two Alt+S)"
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
# A second start toggles the first (which shows its panel) and leaves.
status=0
timeout 30 "$APP" >"$ART/second-start.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$ART/second-start.log")"
grep -qF "[Velmora] Already running" "$ART/second-start.log" || fail "the second start did not find the first"
wait_until 10 "the panel after a second start" panel_shown
app_ended && fail "the first instance ended"
icons=$(xwininfo -tree -id "$TRAY" | grep -c '("velmora" "velmora")' || true)
[ "$icons" -eq 1 ] || fail "$icons tray icons after a second start, expected 1"
"$APP" --toggle >"$ART/toggle.log" 2>&1 || fail "velmora --toggle found no running instance"
wait_until 10 "the panel to hide after velmora --toggle" panel_hidden
echo "e2e: a second start toggles the first and leaves"
"$APP" --toggle >>"$ART/toggle.log" 2>&1 || fail "velmora --toggle found no running instance"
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
