#!/usr/bin/env bash
# Short run of the maker-service benchmarks: a signed update package's
# download, check and unpack against the same without the check, and the
# announcement and crash report commands against bare requests.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/update_bench" --short
