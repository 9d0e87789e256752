#!/usr/bin/env bash
# Sets up, builds and starts the desktop in this terminal. Options are passed on
# to the program (see: scripts/run.sh --help).
#
# scripts/run.sh --pc [--tun=NAME] boots the real PC's image instead: QEMU (no
# KVM needed) shows the PC's screen in this terminal, and its COM1 is joined by
# pelorax-bridge to user-mode networking (10.0.2.15, gateway 10.0.2.2, DNS
# 10.0.2.3), or to the TUN device NAME (root). Ending QEMU (Alt-2 and "quit"
# at its monitor, or closing the terminal) ends the bridge.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--pc" ]; then
  "$top/scripts/setup.sh" run
  cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORAX_TESTS=OFF >/dev/null
  ninja -C "$top/build/release" pelorax >/dev/null
  exec "$top/build/release/pelorax" "$@"
fi

shift
net=user
for arg in "$@"; do
  case $arg in
    --tun=?*) net=tun:${arg#--tun=} ;;
    *) echo "run.sh --pc: unknown option '$arg' (only --tun=NAME)" >&2; exit 2 ;;
  esac
done
"$top/scripts/setup.sh" pc
build="$top/build/pc"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORAX_TESTS=OFF -DPELORAX_METAL=ON >/dev/null
ninja -C "$build" pelorax-pc pelorax-bridge >/dev/null

# The system's settings on its boot line: user-mode networking's addresses,
# and this computer's zone the way DOS writes it (hours west of UTC). The PC's
# clock keeps local time, as a PC's does.
offset=$(date +%z)
sign=${offset:0:1}
tz="UTC$([ "$sign" = "+" ] && echo - || echo +)${offset:1:2}:${offset:3:2}"
boot_line="TZ=$tz"
[ "$net" = user ] && boot_line="IP=10.0.2.15 DNS=10.0.2.3 $boot_line"

log=$(mktemp /tmp/pelorax-bridge.XXXXXX.log)
bridge_pid=""
port=""
for candidate in $(shuf -i 20000-60000 -n 20); do
  "$build/pelorax-bridge" --line=listen:$candidate --net="$net" >"$log" 2>&1 &
  bridge_pid=$!
  for _ in $(seq 50); do
    grep -q "waits for a TCP connection" "$log" && break
    kill -0 "$bridge_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$bridge_pid" 2>/dev/null; then
    port=$candidate
    break
  fi
  wait "$bridge_pid" 2>/dev/null || true
done
if [ -z "$port" ]; then
  echo "run.sh --pc: the line bridge did not start:" >&2
  cat "$log" >&2
  exit 1
fi
trap 'kill "$bridge_pid" 2>/dev/null; wait "$bridge_pid" 2>/dev/null || true; rm -f "$log"' EXIT
qemu-system-i386 -accel tcg -m 16 -rtc base=localtime -display curses -monitor vc \
  -kernel "$build/src/metal/pelorax-pc.elf" -append "$boot_line" \
  -serial "tcp:127.0.0.1:$port"
