# Shared by script/run and script/test: install what is missing, then build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_missing_packages() {
  local wanted missing=()
  wanted=$(grep -hv '^\s*#' "$ROOT"/script/apt-packages*.txt | awk 'NF')
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The interface is built by script/ui.sh when it exists; the back end embeds it.
build_ui() {
  if [ -x "$ROOT/script/ui.sh" ]; then "$ROOT/script/ui.sh" build; fi
}

# build_backend PRESET [TARGET...]: builds the named targets, or everything.
build_backend() {
  local preset="${1:-default}"
  shift || true
  local targets=()
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vextral-ccache}"
  # A clone in another folder still hits the cache.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${VEXTRAL_JOBS:-$(nproc)}" "${targets[@]}"
}
