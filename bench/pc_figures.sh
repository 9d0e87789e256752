#!/usr/bin/env bash
# The real PC's figures (root, for the network namespace and TUN devices):
#   - the image: the multiboot file, the CD image, and the system's own code,
#     data and bss (its sources compiled for the PC) beside the machine layer,
#     each against the real-mode PC's 64 KiB segments;
#   - boot to desktop in QEMU (TCG): from QEMU's start to the desktop on its
#     curses screen, with -kernel and from the CD image through GRUB;
#   - a 29824-byte page (tests/e2e/browser/www/zlib/zlib_how.html) from nginx
#     at 9600 baud, on the PC on QEMU through pelorax-bridge and on the Linux
#     program on its paced line: the browser's first screenful (Go to "Down
#     shows more."), and the whole page over the system's TCP (the telnet
#     client asks for it as an HTTP/0.9 request: Enter to "Connection closed"),
#     beside the line's two bounds (every byte of the page's segments back to
#     back, and stop-and-wait: one segment, then its ACK).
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
objects="$build/src/metal/CMakeFiles/pelorax_pc_objects.dir"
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
echo "  (the machine layer's bss: a 32 KiB stack and the 32 KiB heap arena of the serial rings)"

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
programs_menu() {
  press F1
  for _ in 1 2 3 4; do
    wait_for 'contains "$(cells 1 0 40)" "Web browser"' 10 && return 0
    press Right
  done
  give_up "$session: no Programs menu"
}
elapsed() { awk -v s="$1" -v e="$(date +%s%N)" 'BEGIN {printf "%.1f\n", (e - s) / 1e9}'; }
# The browser's first screenful of the page at `address`: seconds from Go.
first_screen() {
  local start
  programs_menu
  press Enter
  wait_for "pane_says '[WWW]'" || give_up "$session: no browser window"
  type_text "$1"
  press Enter Up
  start=$(date +%s%N)
  press Enter
  wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 1200 || give_up "$session: no page"
  elapsed "$start"
}
# The whole page over telnet from `host` port 80: seconds from the line's
# Enter to the server's close.
whole_page() {
  local start keys=() i
  programs_menu
  press Down Down Enter
  wait_for "pane_says '[Simple telnet]'" || give_up "$session: no telnet window"
  for ((i = 0; i < 24; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  type_text "$1"
  press Enter Down BSpace BSpace BSpace BSpace BSpace
  type_text 80
  press Enter Down Enter
  wait_for '[ "$(cells 22 1 38 | trimmed)" = Connected ]' 300 || give_up "$session: telnet did not connect"
  press Down
  type_text "GET /$page"
  start=$(date +%s%N)
  press Enter  # Enter in the line entry sends it
  wait_for '[ "$(cells 22 1 38 | trimmed)" = "Connection closed" ]' 1500 || give_up "$session: the page did not end"
  elapsed "$start"
}
# nginx's log: request URI|Host|status|body bytes|all bytes|completion; an
# HTTP/0.9 request has no Host ("-").
whole_sent() { awk -F'|' -v u="$1" '$1 == "/" u && ($2 == "" || $2 == "-") && $6 == "OK" {b = $4} END {print b + 0}' "$work/access.log"; }

in_ns setsid "$build/pelorax-bridge" --line=listen:5601 --net=tun:pcb0 --baud=9600 </dev/null >"$work/bridge.log" 2>&1 &
server_pids+=($!)
wait_for "grep -qs 'waits for a TCP connection' '$work/bridge.log'" || give_up "the bridge did not start"
t new-session -d -s pc -x 80 -y 25 "ip netns exec '$ns' env TERM=xterm-256color qemu-system-i386 -accel tcg -m 16 \
  -display curses -monitor none -kernel '$image' -append 'IP=$own DNS=$peer' -serial tcp:127.0.0.1:5601"
session=pc
wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "pc: no desktop"
pc_first=$(first_screen "$peer/$page")
: >"$work/access.log"
pc_whole=$(whole_page "$peer")
echo "page at 9600 baud, the PC on QEMU via the bridge: first screenful in $pc_first s; the whole page ($(whole_sent "$page") bytes) in $pc_whole s"
response=$(whole_sent "$page")

t new-session -d -s linux -x 80 -y 25 "ip netns exec '$ns' env TERM=xterm-256color LANG=C.UTF-8 '$build/pelorax' \
  --com1=tun:pcb1 --ip=10.0.8.2"
session=linux
wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "linux: no desktop"
linux_first=$(first_screen "10.0.8.1/$page")
: >"$work/access.log"
linux_whole=$(whole_page 10.0.8.1)
echo "page at 9600 baud, the Linux program on its paced line: first screenful in $linux_first s; the whole page ($(whole_sent "$page") bytes) in $linux_whole s"

# The bounds for the page: its bytes in segments of the MSS
# (536), each with 40 bytes of headers and 2 of SLIP framing, at 960 bytes a
# second; stop-and-wait adds each segment's ACK (42 bytes the other way)
# before the next may go.
python3 - "$response" <<'PY'
import math, sys
response = int(sys.argv[1])
segments = math.ceil(response / 536)
line = (response + segments * 42) / 960
stop_and_wait = line + segments * 42 / 960
print(f"line bounds for the {response}-byte page at 9600 baud: {line:.1f} s back to back, "
      f"{stop_and_wait:.1f} s stop-and-wait ({segments} segments)")
PY
