# Short run of the proof-of-work benchmark: the prefix-context search against a
# plain format-and-hash loop over the same counters (compare counters_per_s).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$ROOT"/build/default/bench/proof_of_work_bench --benchmark_filter='BM_SolvePow/16|BM_NaiveHashLoop' \
  --benchmark_min_time=0.05
