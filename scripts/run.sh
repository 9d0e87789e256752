#!/usr/bin/env bash
# Sets up, builds and starts the desktop in this terminal. Options are passed on
# to the program (see: scripts/run.sh --help).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" run
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORAX_TESTS=OFF >/dev/null
ninja -C "$top/build/release" pelorax >/dev/null
exec "$top/build/release/pelorax" "$@"
