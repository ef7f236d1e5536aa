#!/usr/bin/env bash
# End-to-end test of quitting while a catalog refresh is under way.
#
#   bash tests/e2e/quit_during_refresh.sh <build folder>
#
# A catalog server on 127.0.0.1 answers the manifest request by trickling a byte
# every 5 ms, so the launch refresh is still downloading when the application
# gets SIGTERM. It must end with status 0, soon, and (in a sanitizer build) with
# no sanitizer report: the cancelled download ends before the process does.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
APP="$BUILD/shell/velmora"
[ -x "$APP" ] || { echo "e2e: no application at $APP" >&2; exit 1; }
# shellcheck source=../../scripts/lib/x11-session.sh
source "$ROOT/scripts/lib/x11-session.sh"

WORK=$(mktemp -d)
PIDS=()
trap end_session EXIT
LOG="$WORK/app.log"
fail() {
  echo "e2e FAILED: $*" >&2
  echo "--- application output" >&2
  cat "$LOG" >&2 2>/dev/null || true
  exit 1
}

private_environment "$WORK"
python3 - "$WORK/port" "$WORK/requests" <<'EOF' &
import socket, sys, threading, time
port_file, request_log = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
def trickle(conn):
    try:
        request = conn.recv(65536).split(b"\r\n", 1)[0]
        with open(request_log, "ab") as log:
            log.write(request + b"\n")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n")
        while True:
            conn.sendall(b" ")
            time.sleep(0.005)
    except OSError:
        pass
    finally:
        conn.close()
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=trickle, args=(conn,), daemon=True).start()
EOF
PIDS+=($!)
wait_until 10 "the catalog server" test -s "$WORK/port"

export VELMORA_CATALOG_SERVER="http://127.0.0.1:$(cat "$WORK/port")"
export VELMORA_RAW_HOST="http://127.0.0.1:9" VELMORA_RELEASE_FEED="" VELMORA_ANALYTICS_APP_ID=""
export QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
allow_web_engine_as_root
# Leaks are not this test's concern; use-after-free and undefined behaviour are.
# The web engine's own allocator frees some objects with a size that differs
# from the allocation's, which AddressSanitizer would report from inside the
# engine's library at every teardown.
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

"$APP" >"$LOG" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
manifest_requested() { grep -q 'GET /data/v2/manifest.json' "$WORK/requests" 2>/dev/null; }
wait_until 60 "the manifest request" manifest_requested
sleep 1  # the download is under way

kill -TERM "$APP_PID"
wait_until 15 "the application to end on SIGTERM" app_ended
status=0
wait "$APP_PID" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM during a refresh ended the application with status $status"
if grep -qE 'ERROR: AddressSanitizer|runtime error:' "$LOG"; then fail "sanitizer report at quit"; fi
echo "e2e: SIGTERM during a slow refresh ended the application with status 0"
