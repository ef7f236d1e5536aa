# Shared by scripts/run.sh and the end-to-end tests: a virtual X display with a
# tray host, and helpers that look at the application's windows as a user
# would. Source it from bash; the caller defines fail() and PIDS=() (the
# processes to end on exit, by id).

# Ends the processes listed in PIDS (by id) and removes the folder WORK; for
# `trap end_session EXIT`.
end_session() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
  return 0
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

# start_display <work folder> <log file>: starts Xvfb on a free display and
# exports DISPLAY.
start_display() {
  local work=$1 log=$2
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
  PIDS+=($!)
  exec 3>&-
  wait_until 20 "the X server" test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# start_session_bus <work folder>: a private D-Bus session bus, dbus-daemon in
# the foreground as one of PIDS, its socket in the work folder; exports
# DBUS_SESSION_BUS_ADDRESS. Without one, the first program on the display that
# asks for the session bus has libdbus autolaunch one (dbus-launch), which no
# one ends: it outlives the session until it notices the display is gone.
start_session_bus() {
  local work=$1
  exec 4>"$work/bus-address"
  dbus-daemon --session --nofork --address="unix:dir=$work" --print-address=4 >/dev/null 2>&1 &
  PIDS+=($!)
  exec 4>&-
  wait_until 20 "the session bus" test -s "$work/bus-address"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus-address")"
}

tray_host() { xdotool search --name '^panel$' 2>/dev/null | head -n1; }
tray_host_up() { [ -n "$(tray_host)" ]; }

# start_tray_host <log file>: trayer along the top edge, right-aligned; sets TRAY.
start_tray_host() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --expand true >"$1" 2>&1 &
  PIDS+=($!)
  wait_until 20 "the tray host" tray_host_up
  TRAY=$(tray_host)
}

# "W H X Y" of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                          /^  Width/{w=$NF} /^  Height/{h=$NF} END{print w, h, x, y}'
}

# The mapped panel window (the application's window taller than 800), or nothing.
panel_window() {
  local w width height
  for w in $(xdotool search --onlyvisible --classname '^velmora$' 2>/dev/null); do
    read -r width height _ _ < <(geometry "$w")
    if [ "$height" -gt 800 ]; then echo "$w"; return 0; fi
  done
}
panel_shown() { [ -n "$(panel_window)" ]; }
panel_hidden() { [ -z "$(panel_window)" ]; }

# The tray icon is embedded in the tray host (which holds only our icon).
icon_embedded() { xwininfo -tree -id "$TRAY" | grep -q '("velmora" "velmora")'; }
icon_centre() {
  local w h x y
  read -r w h x y < <(geometry "$TRAY")
  echo $((x + w / 2)) $((y + h / 2))
}

# The open tray menu: a small mapped window of ours below the top edge.
menu_window() {
  local w width height y
  for w in $(xdotool search --onlyvisible --classname '^velmora$' 2>/dev/null); do
    read -r width height _ y < <(geometry "$w")
    if [ "$height" -lt 200 ] && [ "$width" -gt 40 ] && [ "$y" -gt 5 ]; then echo "$w"; return 0; fi
  done
}
menu_open() { [ -n "$(menu_window)" ]; }

# click_tray_icon <button>
click_tray_icon() {
  local cx cy
  read -r cx cy < <(icon_centre)
  xdotool mousemove "$cx" "$cy" click "$1"
}

# A private environment under <work folder>: temporary HOME and XDG folders.
private_environment() {
  local work=$1
  mkdir -p "$work"/{home,data,config,cache,runtime}
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
}

# The web engine's sandbox refuses to run as root.
allow_web_engine_as_root() {
  if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
}
