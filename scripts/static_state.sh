#!/usr/bin/env bash
# Prints the static state (.data + .bss) of every module (object file) of the
# system, largest first, and the totals: once for the host build (the system's
# library, 64-bit) and once for the PC image (the same sources built 32-bit
# under src/metal, with the machine layer of src/metal counted apart).
# As size(1) does, .data counts its .data.rel.ro too: tables of pointers that
# the loader fixes up (the host's objects are position-independent).
# Builds optimised and without sanitizers (their red zones would swell .bss)
# into build/static unless PELORAX_STATIC_BUILD names another directory; the
# PC image needs g++-multilib (scripts/setup.sh pc).
#   scripts/static_state.sh          every module over 256 bytes, and the totals
#   scripts/static_state.sh all      every module
#   scripts/static_state.sh browser  only the modules whose path holds "browser"
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORAX_STATIC_BUILD:-$root/build/static}"
filter="${1:-}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORAX_SANITIZE=OFF -DPELORAX_METAL=ON \
  -DPELORAX_TESTS=OFF >/dev/null
ninja -C "$build" -j "${PELORAX_JOBS:-8}" pelorax_system pelorax-pc >/dev/null

# One line per object: bytes, then its path below `dir` (without src/ and .cpp.o).
figures() {
  local dir="$1"
  shift
  find "$dir" "$@" -name '*.o' | sort | while read -r object; do
    size -A "$object" | awk -v name="${object#"$dir"/}" '
      $1 ~ /^\.(data|bss)(\.|$)/ { sum += $2 }
      END { print sum + 0, name }'
  done | sed -e 's|^\([0-9]*\) src/|\1 |' -e 's|\.cpp\.o$||' -e 's|\.o$||'
}

# `model` 1: the objects under pc/ are the modelled PC of the host, counted apart.
report() {
  local title="$1" model="$2" lines
  shift 2
  lines="$(figures "$@")"
  echo "== $title"
  case "$filter" in
    all) echo "$lines" | sort -rn ;;
    "") echo "$lines" | sort -rn | awk '$1 > 256' ;;
    *) echo "$lines" | grep -- "$filter" | sort -rn || true ;;
  esac | awk '{ printf "%8d  %s\n", $1, $2 }'
  echo "$lines" | awk -v model_apart="$model" '
    { total += $1 }
    $2 ~ /^apps\/browser\// { browser += $1 }
    model_apart && $2 ~ /^pc\// { model += $1 }
    END {
      if (browser > 0) printf "%8d  of them the browser (apps/browser)\n", browser
      if (model > 0) printf "%8d  of them the modelled PC (pc/, its memory most)\n", model
      printf "%8d  total\n", total
      if (model > 0) printf "%8d  total without the modelled PC\n", total - model
    }'
}

report "host: the system's library (64-bit)" 1 "$build/CMakeFiles/pelorax_system.dir"
pc="$build/src/metal/CMakeFiles/pelorax_pc_objects.dir"
# The image's system sources sit under __/ (the tree's src/), the machine layer
# beside them; the trust anchors' table is the image's own object.
report "PC image: the system (32-bit, with the model's bookkeeping it shares)" 0 "$pc/__"
report "PC image: the machine layer of src/metal" 0 "$pc" -maxdepth 1
report "PC image: the trust anchors' table" 0 "$build/src/metal/CMakeFiles/pelorax-pc.dir"
