#!/usr/bin/env bash
# Short run of the share monitor benchmark: a snapshot save against a bare
# insert loop, a 100-page collection against bare listing calls, and one
# share's chart among many against a bare select. Fails only when a run fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/share_monitor_bench" --short
