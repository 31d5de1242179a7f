#!/usr/bin/env bash
# Short run of the rate limiter benchmarks: overhead per request against a bare
# mutex pair, and pacing accuracy against the token bucket's ideal (fails
# when a built-in rate is off by more than 1%).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec "$ROOT/build/default/bench/rate_limiter_bench" --benchmark_min_time=0.05
