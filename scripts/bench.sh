#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers (with debug
# information, so that callgrind can name the files), then runs them: the bulk
# transfer at 9600 baud and with --fast-line, and the serial line's figures of
# the real program (bench/line_figures.sh). Each makes a network namespace of
# its own, so they need root; the bulk transfer needs nginx, the line figures
# tmux, socat, ping and valgrind (scripts/setup.sh installs them). It takes
# about six minutes. With an argument, runs only that benchmark: bulk,
# bulk-fast or line.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORAX_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPELORAX_SANITIZE=OFF \
  -DPELORAX_TESTS=ON >/dev/null
ninja -C "$build" pelorax bench_bulk_transfer
which=${1:-all}
if [ "$which" = all ] || [ "$which" = bulk ]; then "$build/bench_bulk_transfer"; fi
if [ "$which" = all ] || [ "$which" = bulk-fast ]; then "$build/bench_bulk_transfer" --fast-line; fi
if [ "$which" = all ] || [ "$which" = line ]; then "$root/bench/line_figures.sh" "$build/pelorax"; fi
