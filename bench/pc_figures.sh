#!/usr/bin/env bash
# The real PC's figures (root, for the network namespace and TUN devices):
#   - the image: the multiboot file, the CD image, and the system's own code,
#     data and bss (its sources compiled for the PC) beside the machine layer,
#     each against the real-mode PC's 64 KiB segments;
#   - boot to desktop in QEMU (TCG): from QEMU's start to the desktop on its
#     curses screen, with -kernel and from the CD image through GRUB;
#   - a 29824-byte page (tests/e2e/browser/www/zlib/zlib_how.html) from nginx
#     at 9600 baud, from Go to "Done." with Down pressed whenever the page area
#     is full: the PC on QEMU through pelorax-bridge, and the Linux program on
#     its paced line, beside the line's two bounds (every byte of the page's
#     segments back to back, and stop-and-wait: one segment, then its ACK).
# Usage: pc_figures.sh BUILD-DIR   (a build with -DPELORAX_METAL=ON: its
# pelorax, pelorax-bridge, src/metal/pelorax-pc.elf and .iso)
set -uo pipefail

build=${1:?usage: pc_figures.sh BUILD-DIR}
build=$(cd "$build" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "pc_figures: needs root (a network namespace and TUN devices)" >&2; exit 2; }
image="$build/src/metal/pelorax-pc.elf"
iso="$build/src/metal/pelorax-pc.iso"
for f in "$image" "$build/pelorax-bridge" "$build/pelorax"; do
  [ -e "$f" ] || { echo "pc_figures: $f is missing (build pelorax, pelorax-bridge, pelorax-pc, pelorax-pc-iso)" >&2; exit 1; }
done
here=$(cd "$(dirname "$0")/.." && pwd)
pages="$here/tests/e2e/browser/www"
page=zlib/zlib_how.html

export LC_ALL=C.UTF-8
ns="pelorax-bench-pc-$$"
socket="pelorax-bench-pc-$$"
session=bench
what="PC figures"
budget=900
peer=10.0.9.1 own=10.0.9.2
work=$(mktemp -d /tmp/pelorax-bench-pc-$$.XXXXXX)
chmod 755 "$work"
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/tests/e2e/e2e_lib.sh"

# --- The image ---
echo "image: $(stat -c %s "$image") bytes multiboot file; loaded $(size "$image" | awk 'NR==2 {print $1 + $2}') bytes of code and data, $(size "$image" | awk 'NR==2 {print $3}') of bss"
[ -e "$iso" ] && echo "image: $(stat -c %s "$iso") bytes CD image (GRUB included)"
objects="$build/src/metal/CMakeFiles/pelorax-pc.dir"
sizes() { find "$@" -name '*.o' -print0 | xargs -0 size | awk 'NR > 1 {t += $1; d += $2; b += $3} END {print t, d, b}'; }
report() {
  local what=$1 text data bss
  read -r text data bss
  awk -v w="$what" -v t="$text" -v d="$data" -v b="$bss" 'BEGIN {
    printf "%-34s code %6d (%4.1f%% of 64 KiB)  data %5d  bss %6d  data+bss %6d (%4.1f%% of 64 KiB)\n",
      w, t, 100 * t / 65536, d, b, d + b, 100 * (d + b) / 65536 }'
}
sizes "$objects/__/kernel" "$objects/__/gui" "$objects/__/screen" "$objects/__/net" "$objects/__/apps" \
  "$objects/__/startup.cpp.o" "$objects/__/main.cpp.o" | report "the system's own code"
sizes "$objects/__/pc" | report "the model's shared bookkeeping"
find "$objects" -maxdepth 1 -name '*.o' -print0 | xargs -0 size | awk 'NR > 1 {t += $1; d += $2; b += $3} END {print t, d, b}' |
  report "the machine layer (src/metal)"

# --- Boot to desktop ---
t -f /dev/null start-server \; set-option -g exit-empty off
boot_ms() {
  local name=$1
  shift
  local start
  start=$(date +%s%N)
  t new-session -d -s "$name" -x 80 -y 25 "env TERM=xterm-256color qemu-system-i386 -accel tcg -m 16 -display curses \
    -monitor none -serial null $*"
  session=$name
  if wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600; then
    echo $((($(date +%s%N) - start) / 1000000))
  else
    echo "?"
  fi
  t kill-session -t "$name"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
runs=5
kernel_times=$(for i in $(seq $runs); do boot_ms "k$i" -kernel "$image"; done)
echo "boot to desktop, -kernel: median $(echo "$kernel_times" | median) ms of $runs ($(echo $kernel_times | tr ' ' ','))"
if [ -e "$iso" ]; then
  cd_times=$(for i in $(seq $runs); do boot_ms "c$i" -cdrom "$iso"; done)
  echo "boot to desktop, CD image through GRUB: median $(echo "$cd_times" | median) ms of $runs ($(echo $cd_times | tr ' ' ','))"
fi

# --- The 30 KB page at 9600 baud ---
make_namespace pcb0 "$peer" "$own"
in_ns ip tuntap add dev pcb1 mode tun
in_ns ip link set pcb1 mtu 1006
in_ns ip addr add 10.0.8.1 peer 10.0.8.2 dev pcb1
in_ns ip link set pcb1 up
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/tests/e2e/browser/nginx.conf" >"$work/nginx.conf"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
wait_for "[ -n \"\$(in_ns ss -Hlnt sport = :80)\" ]" || give_up "nginx did not start"

status_line() { cells 23 1 36 | trimmed; }
# Opens the browser, goes to the page at `address` and reads it with Down to
# "Done.": prints the seconds from Go to "Done." and the Downs pressed.
read_page() {
  local address=$1 start downs=0
  press F1
  for _ in 1 2 3 4; do
    contains "$(cells 1 0 40)" "Web browser" && break
    press Right
    sleep 0.3
  done
  press Enter
  wait_for "pane_says '[WWW]'" || give_up "$session: no browser window"
  type_text "$address"
  press Enter Up
  start=$(date +%s%N)
  press Enter
  wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 1200 || give_up "$session: no page"
  press Left  # from Stop to Down
  while [ "$(status_line)" != "Done." ] && [ $downs -lt 40 ] && [ $SECONDS -lt $budget ]; do
    press Enter
    downs=$((downs + 1))
    sleep 0.5
    wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 1200 || break
  done
  [ "$(status_line)" = "Done." ] || give_up "$session: the page did not end ($(status_line))"
  awk -v s="$start" -v e="$(date +%s%N)" -v n="$downs" 'BEGIN {printf "%.1f %d\n", (e - s) / 1e9, n}'
}
# nginx's log: request URI|Host|status|body bytes|all bytes|completion.
served() { awk -F'|' -v h="$1" '$2 == h {n++; b += $5} END {printf "%d requests, %d bytes", n, b}' "$work/access.log"; }

in_ns setsid "$build/pelorax-bridge" --line=listen:5601 --net=tun:pcb0 --baud=9600 </dev/null >"$work/bridge.log" 2>&1 &
server_pids+=($!)
wait_for "grep -q 'waits for a TCP connection' '$work/bridge.log'" || give_up "the bridge did not start"
t new-session -d -s pc -x 80 -y 25 "ip netns exec '$ns' env TERM=xterm-256color qemu-system-i386 -accel tcg -m 16 \
  -display curses -monitor none -kernel '$image' -append 'IP=$own DNS=$peer' -serial tcp:127.0.0.1:5601"
session=pc
wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "pc: no desktop"
read -r pc_seconds pc_downs <<<"$(read_page "$peer/$page")"
echo "page at 9600 baud, the PC on QEMU via the bridge: $pc_seconds s to \"Done.\", $pc_downs Downs; nginx served $(served "$peer")"

t new-session -d -s linux -x 80 -y 25 "ip netns exec '$ns' env TERM=xterm-256color LANG=C.UTF-8 '$build/pelorax' \
  --com1=tun:pcb1 --ip=10.0.8.2"
session=linux
wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "linux: no desktop"
read -r linux_seconds linux_downs <<<"$(read_page "10.0.8.1/$page")"
echo "page at 9600 baud, the Linux program on its paced line: $linux_seconds s to \"Done.\", $linux_downs Downs; nginx served $(served 10.0.8.1)"

# The bounds for the page's one response: its bytes in segments of the MSS
# (318), each with 40 bytes of headers and 2 of SLIP framing, at 960 bytes a
# second; stop-and-wait adds each segment's ACK (42 bytes the other way)
# before the next may go.
response=$(awk -F'|' -v h="$peer" '$2 == h {print $5; exit}' "$work/access.log")
python3 - "$response" <<'PY'
import math, sys
response = int(sys.argv[1])
segments = math.ceil(response / 318)
line = (response + segments * 42) / 960
stop_and_wait = line + segments * 42 / 960
print(f"line bounds for one {response}-byte response at 9600 baud: {line:.1f} s back to back, "
      f"{stop_and_wait:.1f} s stop-and-wait ({segments} segments)")
PY
