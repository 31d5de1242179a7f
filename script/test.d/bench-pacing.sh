#!/usr/bin/env bash
# Short run of the rate limiter benchmarks: overhead per request against a bare
# mutex pair, and pacing accuracy against the token bucket's ideal (a built-in
# rate off by more than 1% is a missed target).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec "$ROOT/build/default/bench/rate_limiter_bench" --benchmark_min_time=0.05
