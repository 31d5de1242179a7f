#!/usr/bin/env bash
# The rate limiter, retry, task registry and run-time tests under ThreadSanitizer:
# many threads share one limiter and one registry, and every data race there is a fault. Only a test binary of
# these tests is built, to keep CI short.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vextral-ccache}"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target vextral_pacing_tests -j "${VEXTRAL_JOBS:-$(nproc)}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build/tsan/tests/vextral_pacing_tests --gtest_filter='RateLimiter*:Retry*:BatchTaskRegistry*:CancellationToken*:FifoSemaphore*:WorkerPool*:FakeClock*'
