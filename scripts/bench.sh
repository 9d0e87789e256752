#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers, then runs them. The
# bulk transfer makes a network namespace of its own, so it needs root, and it
# needs nginx (scripts/setup.sh installs it). It takes about a minute.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORAX_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORAX_SANITIZE=OFF -DPELORAX_TESTS=ON >/dev/null
ninja -C "$build" bench_bulk_transfer
"$build/bench_bulk_transfer" "$@"
