#!/usr/bin/env bash
# Short run of the batch engine benchmark: engine cost per item against a bare
# insert, a copy under the built-in pacing table (on a fake clock) against the
# least time the table allows, a 覆盖 copy into targets that hold the tree
# against the fewest requests the overwrite rule needs and the least time the
# table allows them, and history reads while 20 tasks poll. Fails only when a
# run fails, a merge loses the target's own folder or a task stops polling.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 120 "$ROOT/build/default/bench/batch_engine_bench" --short
