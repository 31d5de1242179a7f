#!/usr/bin/env bash
# Short run of the benchmark of the interface at a power user's sizes: the
# files page read to the end of a large folder with 加载更多, the heap per
# loaded row and select all; a batch rename with its live log open; a run of
# 200,000 sync file records opened from its history and a sync tab of 200
# tasks, each against its small case, in Chromium against the built program
# and the fake drive. Fails only when the run itself fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$ROOT/script/ui.sh" build
cd "$ROOT/ui"
# A run that does not end in time is a missed figure in the table, not a hang.
status=0
VEXTRAL_E2E_TARGET=binary VEXTRAL_BINARY="${VEXTRAL_BINARY:-$ROOT/build/default/src/vextral}" VEXTRAL_BENCH_SHORT=1 \
  timeout -k 20 300 node e2e/bench-large.mjs || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then  # timed out, or killed after the grace
  echo "figure| large-data benchmark run ends | <= 300 s | did not end | missed"
  exit 0
fi
exit "$status"
