#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer (and the
# real PC's image), builds Release with GCC and with clang, and runs every test
# (on the sanitizer build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
# The real PC's image is built beside it (with GCC's 32-bit multilib), for
# its end-to-end test on QEMU.
cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORAX_SANITIZE=ON -DPELORAX_METAL=ON >/dev/null
ninja -C "$top/build/test"
# Warnings are errors in every build type and with both compilers: an
# optimised build, tests included, must build clean with GCC and with clang.
CXX=g++ cmake -S "$top" -B "$top/build/release-gcc" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$top/build/release-gcc"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/release-clang" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$top/build/release-clang"
# Every parser of outside input, fuzzed for a bounded time before the tests run.
"$top/scripts/fuzz.sh" "${PELORAX_FUZZ_SECONDS:-30}"
ctest --test-dir "$top/build/test" --output-on-failure -j "$(nproc)" --timeout 300
