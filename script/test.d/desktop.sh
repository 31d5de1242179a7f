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

# The real program in desktop mode: its own window on the embedded interface, a
# second start that hands over to it, and a stop signal that ends it with 0.
drive_real_program() {
  local program="$BUILD/src/vextral" tmp pid port=$((20000 + RANDOM % 20000))
  tmp="$(mktemp -d)"
  trap 'kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' RETURN
  export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_RUNTIME_DIR="$tmp/run"
  export VEXTRAL_PORT="$port"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"

  "$program" >"$tmp/first.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q "^Vextral 已启动: " "$tmp/first.log" && break
    sleep 0.1
  done
  grep -q "^Vextral 已启动: http://127.0.0.1:$port/?token=" "$tmp/first.log" ||
    { cat "$tmp/first.log"; echo "FAIL the program did not start"; return 1; }
  for _ in $(seq 300); do
    grep -q "系统托盘已初始化" "$tmp/first.log" && break
    sleep 0.1
  done
  grep -q "系统托盘已初始化" "$tmp/first.log" || { cat "$tmp/first.log"; echo "FAIL no desktop mode"; return 1; }

  local second
  second="$("$program")" || { echo "FAIL the second start did not end with 0"; return 1; }
  case "$second" in
    *"Vextral 已在运行: http://127.0.0.1:$port/?token="*) ;;
    *) echo "FAIL second start said: $second"; return 1 ;;
  esac
  # The window has used the first address; the hand-over prints a fresh one that opens once.
  local first_address handed
  first_address="$(sed -n 's/^Vextral 已启动: //p' "$tmp/first.log")"
  handed="${second##*已在运行: }"
  [ "$handed" != "$first_address" ] || { echo "FAIL the hand-over printed the window's own address"; return 1; }
  expect "the handed-over address opens" "$(curl -s -o /dev/null -w '%{http_code}' "$handed")" 303
  expect "the handed-over address opens once" "$(curl -s -o /dev/null -w '%{http_code}' "$handed")" 403
  sleep 3
  import -window root "$SHOTS/program-desktop-mode.png"
  # The window's page took its key from the address it was opened on: none of its calls was refused.
  local refused='拒绝请求 [A-Z]+ /(ipc/|events)'
  if grep -Eq "$refused" "$tmp/first.log"; then
    grep -E "$refused" "$tmp/first.log"; echo "FAIL the window's page was refused"; return 1
  fi

  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  [ "$code" = 0 ] || { cat "$tmp/first.log"; echo "FAIL exit code after SIGTERM: $code"; return 1; }
  echo "program in desktop mode: ok"
}

if [ "${1:-}" = "--inside" ]; then
  drive_desktop_mode
  drive_real_program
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
