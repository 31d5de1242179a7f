#!/usr/bin/env bash
# Short run of the sync benchmarks: file records against a bare insert loop, a
# scheduler tick against the bare due query and updates, and the dashboard
# through the command table against its statements bare, then the executor's
# requests and paced time for a generated share against the least such a run
# needs, and its peak memory with the fake drive in a process of its own.
# Fails only when an operation fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/sync_bench" --short
timeout -k 20 120 "$ROOT/build/default/bench/sync_executor_bench" --short
