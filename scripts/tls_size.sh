#!/usr/bin/env bash
# Prints the code (text and read-only data) and the static state (data and
# bss) that BearSSL adds to the real PC's image, from two probes linked alone
# with the image's flags (src/metal/probe/tls_size.cpp): BearSSL's full client
# profile, and the client the browser needs.
# Usage: scripts/tls_size.sh [BUILD_DIR]   (a build with -DPELORAX_METAL=ON; default build/test)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
ninja -C "$build" tls-size-full tls-size-picked >/dev/null
for probe in full picked; do
  size -A "$build/src/metal/tls-size-$probe.elf" | awk -v p="$probe" '
    $1 == ".text" || $1 == ".rodata" { code += $2 }
    $1 == ".data" || $1 == ".bss" { state += $2 }
    END { printf "tls %-6s code %6d bytes (%.1f KB), state %6d bytes (%.1f KB)\n", p, code, code / 1024, state, state / 1024 }'
done
