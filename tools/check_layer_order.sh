#!/usr/bin/env bash
# The layers in their declared order: a top folder of src/ includes only
# folders of a lower layer. Folders of one layer never include each other, so
# a feature does not include a feature. A new top folder fails the check until
# it is given its layer here.
#   check_layer_order.sh [SRC]
set -euo pipefail
src="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"
cd "$src"

# From the top; each line is one layer.
layers='app
commands plugins
services
batch baidu_sync share_monitor updater
run_frame
drive_run
pacing
baidu_api
file_api maker db
platform
net
runtime
common'

# "from to file" for each include of a file in another top folder.
includes=$(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' --include='*.h' --include='*.cpp' . |
  sed -E 's|^\./||; s|:[^"]*"| |; s|"$||' |
  awk '$1 ~ /\// { split($1, a, "/"); split($2, b, "/"); if (a[1] != b[1]) print a[1], b[1], $1 }')
folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

# The layers file first, then the folders, then the includes.
awk -v layers="$layers" '
  BEGIN {
    n = split(layers, rows, "\n")
    for (r = 1; r <= n; r++) { m = split(rows[r], names, " "); for (i = 1; i <= m; i++) rank[names[i]] = r }
  }
  NF == 1 && !($1 in rank) { print "src/" $1 " has no declared layer"; failed = 1 }
  NF == 3 {
    ++count
    if (($1 in rank) && ($2 in rank) && rank[$2] <= rank[$1]) {
      print "  " $1 " -> " $2 " (" $3 "): " $2 " is not below " $1; failed = 1
    }
  }
  END {
    if (failed) {
      gsub("\n", " | ", layers)
      print "Includes against the declared order of layers (from the top): " layers
      exit 1
    }
    print "Layers in their declared order: " count " includes across top folders, each to a lower layer."
  }' <(echo "$folders") <(echo "$includes")
