#!/usr/bin/env bash
# Short run of the bulk-share and advertisement benchmark: a tree cleaned and a
# bulk share under the built-in pacing table against the least time the table
# allows, and the covered-match rule against a bare sort. Fails only when a run
# fails or sends other requests than it should.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/ads_bench" --short
