#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers (with line tables, so
# that callgrind can tell whose instructions it counts), then runs them:
#  - the 9600-baud bulk transfer and the browser's page time, each in a
#    network namespace of its own (root and nginx needed; about a minute each);
#  - the browser's instructions per page byte, under callgrind (valgrind).
# Usage: scripts/bench.sh [BULK_BYTES]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORAX_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORAX_SANITIZE=OFF -DPELORAX_TESTS=ON >/dev/null
ninja -C "$build" bench_bulk_transfer bench_page_time bench_page_instructions
"$build/bench_bulk_transfer" "$@"
"$build/bench_page_time"

# Callgrind counts from the first byte of each response to the end of the
# page (the program switches collection on and off) and dumps once per page.
dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$dumps/cg.out" \
  "$build/bench_page_instructions" >"$dumps/pages.txt" 2>"$dumps/valgrind.log" ||
  { cat "$dumps/valgrind.log" >&2; exit 1; }
"$build/bench_page_instructions" --report "$dumps/pages.txt" "$dumps"/cg.out.*
