#!/usr/bin/env bash
# Prints the code (text and read-only data) and the static state (data and
# bss) that BearSSL adds to the real PC's image, from two probes linked alone
# with the image's flags (src/metal/probe/tls_size.cpp): BearSSL's full client
# profile, and the client the browser needs; then what the TLS layer and
# BearSSL take in the image itself.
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
# What the secure connections take in the image itself: its link again with
# a map, and the sections the map gives to the objects of src/net/tls and to
# BearSSL's library (the trust anchors' table apart).
ninja -C "$build" pelorax-pc >/dev/null
map=$(mktemp)
trap 'rm -f "$map" "$map.elf"' EXIT
link=$(ninja -C "$build" -t commands src/metal/pelorax-pc.elf | tail -1 | sed -e 's/^: && //' -e 's/ && .*//')
(cd "$build" && eval "${link/ -o src\/metal\/pelorax-pc.elf/ -o $map.elf -Wl,-Map=$map}")
awk '
  function hex(text, i, n) {
    n = 0
    for (i = 3; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return n
  }
  # An input section on one line, or its name alone with the figures on the next.
  /^ \.[A-Za-z0-9_.]+[ \t]*$/ { section = $1; next }
  /^ \.[A-Za-z0-9_.]+[ \t]+0x/ { section = $1; size = $3; object = $4 }
  /^[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+[^ \t]/ && section != "" { size = $2; object = $3 }
  size != "" {
    if (object ~ /libbearssl/ || object ~ /\/net\/tls\//) {
      bytes = hex(size)
      if (section ~ /^\.(text|rodata)/) code += bytes
      else if (section ~ /^\.(data|bss)/) state += bytes
    }
    section = ""; size = ""
  }
  END { printf "tls in the image: code %6d bytes (%.1f KB), state %6d bytes (%.1f KB)\n", code, code / 1024, state, state / 1024 }
' "$map"
