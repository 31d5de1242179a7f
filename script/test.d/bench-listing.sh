#!/usr/bin/env bash
# Short run of the paged listing benchmark: the drive conversation's listing
# against a bare loop of the same paged requests on the fake drive.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/paged_listing_bench" --short 2>/dev/null
