#!/usr/bin/env bash
# Layers point one way: no folder under src/ includes a folder that includes it
# back, directly or through others. Derives the folder-to-folder include graph
# from the "..." includes (all written from src/) and fails on any cycle.
#   check_layers.sh [SRC] [DEPTH]
# DEPTH 1 takes only the top folders (the layers); without it every folder,
# however deep, is a node of its own.
set -euo pipefail
src="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"
depth="${2:-}"
cd "$src"

# "from to file" for each include of a file in another folder.
includes=$(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' --include='*.h' --include='*.cpp' . |
  sed -E 's|^\./||; s|:[^"]*"| |; s|"$||' |
  awk -v depth="$depth" '
    function folder(path,   n, parts, i, out) {
      n = split(path, parts, "/") - 1
      if (depth != "" && n > depth) n = depth
      out = parts[1]
      for (i = 2; i <= n; i++) out = out "/" parts[i]
      return out
    }
    $1 ~ /\// { from = folder($1); to = folder($2); if (from != to) print from, to, $1 }')
edges=$(cut -d' ' -f1,2 <<<"$includes" | sort -u)

loop=$(tsort <<<"$edges" 2>&1 >/dev/null || true)
if [ -n "$loop" ]; then
  members=$(sed -n 's/^tsort: //p' <<<"$loop" | grep -v 'input contains a loop' | sort -u)
  echo "Folders that include each other (a cycle): $(tr '\n' ' ' <<<"$members")"
  while read -r from to file; do
    grep -qxF "$from" <<<"$members" && grep -qxF "$to" <<<"$members" && echo "  $from -> $to ($file)"
  done <<<"$includes" | sort -u | awk '{ if (++seen[$1 " " $3] <= 3) print }'
  exit 1
fi
echo "Layers point one way: $(wc -l <<<"$edges") folder-to-folder edges, no cycle."
