#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORAX_SANITIZE=ON >/dev/null
ninja -C "$top/build/test"
# Every parser of outside input, fuzzed for a bounded time before the tests run.
"$top/scripts/fuzz.sh" "${PELORAX_FUZZ_SECONDS:-30}"
ctest --test-dir "$top/build/test" --output-on-failure -j "$(nproc)" --timeout 300
