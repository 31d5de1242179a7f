#!/usr/bin/env bash
# Bridge benchmarks in short mode: fails only when a command does not answer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build/default"
timeout -k 20 360 "$BUILD/bench/bridge_bench" --calls 10000 --binary "$BUILD/src/vextral"
