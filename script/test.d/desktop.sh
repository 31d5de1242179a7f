#!/usr/bin/env bash
# The desktop shell under Xvfb: real GTK windows and WebKitGTK views against
# loopback pages (page loads, cookies, the login capture, browser windows, the
# main window), then desktop mode from outside: hide by command, a second start
# that shows the window again, and quit with exit code 0. Screenshots go to
# $VEXTRAL_SCREENSHOT_DIR (default build/default/screenshots).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build/default"
SHOTS="${VEXTRAL_SCREENSHOT_DIR:-$BUILD/screenshots}"
XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")

drive_desktop_mode() {
  local probe="$BUILD/tests/vextral_desktop_probe" tmp pid port=""
  tmp="$(mktemp -d)"
  trap 'kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' RETURN
  export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"

  "$probe" >"$tmp/first.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    port="$(sed -n 's/^ready \([0-9]*\)$/\1/p' "$tmp/first.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$tmp/first.log"; echo "desktop mode did not start"; return 1; }
  local ipc="http://127.0.0.1:$port"
  call() { curl -sf -X POST -H 'Content-Type: application/json' -d "${2:-{\}}" "$ipc/ipc/$1"; }
  expect() { [ "$2" = "$3" ] || { echo "FAIL $1: got '$2', want '$3'"; cat "$tmp/first.log"; return 1; }; }

  expect "window visible at start" "$(curl -sf "$ipc/visible")" true
  expect "check_window_exists main" "$(call check_window_exists '{"label":"main"}')" true
  expect "window_close answers null" "$(call window_close)" null
  expect "window hidden after window_close" "$(curl -sf "$ipc/visible")" false
  expect "window still exists" "$(call check_window_exists '{"label":"main"}')" true

  local second
  second="$("$probe")" || { echo "FAIL the second start did not end with 0"; return 1; }
  case "$second" in
    "Vextral 已在运行: http://127.0.0.1:"*/app) ;;
    *) echo "FAIL second start said: $second"; return 1 ;;
  esac
  expect "window shown by the second start" "$(curl -sf "$ipc/visible")" true
  sleep 2
  import -window root "$SHOTS/desktop-mode.png"

  curl -sf -X POST -d "" "$ipc/quit" >/dev/null
  local code=0
  wait "$pid" || code=$?
  expect "exit code after quit" "$code" 0
  echo "desktop mode: ok"
}

if [ "${1:-}" = "--inside" ]; then
  drive_desktop_mode
  exit
fi

if [ ! -x "$BUILD/tests/vextral_desktop_probe" ]; then
  echo "desktop shell not built (GTK/WebKitGTK packages missing): skipped"
  exit 0
fi
if ! command -v xvfb-run >/dev/null || ! "${XVFB[@]}" true 2>/dev/null; then
  echo "no display server can be started: skipped"
  exit 0
fi
mkdir -p "$SHOTS"
VEXTRAL_SCREENSHOT_DIR="$SHOTS" "${XVFB[@]}" "$BUILD/tests/vextral_tests" --gtest_filter='GtkWindows.*' --gtest_brief=1
"${XVFB[@]}" bash "${BASH_SOURCE[0]}" --inside
