# Shared by ./run, ./test and .ci/run: install what is missing, then configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_missing() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$ROOT/packages.txt"
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}" >&2
    local sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# build DIR [extra cmake args...]
# Builds the targets named in the array TARGETS when it is set, else the default set: the
# program, its tools and the tests (benchmarks only when named: `--target benchmarks`).
build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >&2
  local targets=()
  [[ -n "${TARGETS+x}" ]] && targets=(--target "${TARGETS[@]}")
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}" >&2
}
