#!/usr/bin/env bash
# Short run of the sync benchmarks: file records against a bare insert loop, a
# scheduler tick against the bare due query and updates, and the dashboard
# through the command table against its statements bare, then the executor's
# requests for a generated share against the least such a run needs. Fails
# only when an operation fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout 120 "$ROOT/build/default/bench/sync_bench" --short
timeout 120 "$ROOT/build/default/bench/sync_executor_bench" --short
