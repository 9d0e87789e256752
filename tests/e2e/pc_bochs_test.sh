#!/usr/bin/env bash
# The real PC's CD image on Bochs, the second emulator, driven only by keys:
# Bochs' term display is a curses screen on a pty of its own, which a socat
# relay puts into a tmux pane (80 x 25, the PC's screen cell for cell); its
# built-in debugger is told to go on (`c`) at once. COM1 is a TCP socket to
# pelorax-bridge, which joins it at 9600 baud to a TUN device in a network
# namespace of the test's own, where nginx answers on 10.0.2.2 (the CD's boot
# line gives the PC 10.0.2.15). Bochs runs at IPS instructions a second, in
# step with real time, as a PC of that speed would: the boot, pings, and the
# 30 KB page read whole with Down, READS times, each with its time against the
# line's bound.
# Usage: pc_bochs_test.sh PATH-TO-PELORAX-PC.ISO PATH-TO-PELORAX-BRIDGE [IPS] [READS]
# (as root; skipped with 77 otherwise)
set -uo pipefail

iso=${1:?usage: pc_bochs_test.sh PATH-TO-PELORAX-PC.ISO PATH-TO-PELORAX-BRIDGE [IPS] [READS]}
bridge=${2:?usage: pc_bochs_test.sh PATH-TO-PELORAX-PC.ISO PATH-TO-PELORAX-BRIDGE [IPS] [READS]}
ips=${3:-50000000}
reads=${4:-1}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the Bochs end-to-end test needs root (network namespaces and a TUN device)"
  exit 77
fi
iso=$(cd "$(dirname "$iso")" && pwd)/$(basename "$iso")
bridge=$(cd "$(dirname "$bridge")" && pwd)/$(basename "$bridge")
[ -f "$iso" ] || { echo "FAIL: no CD image at $iso"; exit 1; }
[ -x "$bridge" ] || { echo "FAIL: no bridge at $bridge"; exit 1; }
command -v bochs >/dev/null || { echo "SKIP: no bochs (scripts/setup.sh test installs it)"; exit 77; }
for tool in tmux ip ss nginx socat ping; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
pages="$here/browser/www"

export LC_ALL=C.UTF-8
ns="pelorax-bochs-$$"
socket="pelorax-bochs-$$"
session=screen
what=Bochs
budget=$((280 + 120 * reads))
dev=pcb0
peer=10.0.2.2  # the namespace's end of the line, where nginx listens
own=10.0.2.15  # the PC's own address, from the CD's boot line
line_port=5602 # the bridge's port for Bochs' COM1, inside the namespace
page=/zlib/zlib_how.html
work=$(mktemp -d /tmp/pelorax-bochs-$$.XXXXXX)
chmod 755 "$work"  # nginx's worker runs as nobody
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# Bochs' keyboard buffer drops keys that come fast: one key at a time, with
# time for the PC to take it.
press() {
  local key
  for key in "$@"; do
    t send-keys -t "$session" "$key"
    sleep 0.4
  done
}
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    t send-keys -t "$session" -l "${1:i:1}"
    sleep 0.25
  done
}
programs_menu() {
  local i
  press F1
  for ((i = 0; i < 4; i++)); do
    wait_for 'contains "$(cells 1 0 40)" "Web browser"' 30 && return 0
    press Right
  done
  give_up "no Programs menu"
}
status_line() { cells 23 1 36 | trimmed; }
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}

# --- The namespace, nginx and the bridge ---
make_namespace "$dev" "$peer" "$own"
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/browser/nginx.conf" >"$work/nginx.conf"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
wait_for "[ -n \"\$(in_ns ss -Hlnt sport = :80)\" ]" || give_up "nginx did not start"
in_ns setsid "$bridge" --line=listen:$line_port --net="tun:$dev" --baud=9600 </dev/null >>"$work/bridge.log" 2>&1 &
server_pids+=($!)
wait_for "contains \"\$(cat '$work/bridge.log')\" 'waits for a TCP connection'" || give_up "the bridge did not start"

# --- Bochs: a PC with 16 MB, the CD, COM1 on the bridge ---
cat >"$work/bochsrc" <<CONF
megs: 16
cpu: ips=$ips
clock: sync=realtime, time0=utc
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
ata0-master: type=cdrom, path=$iso, status=inserted
boot: cdrom
display_library: term
com1: enabled=1, mode=socket-client, dev=127.0.0.1:$line_port
port_e9_hack: enabled=1
mouse: enabled=0
log: $work/bochs.log
CONF
echo c >"$work/debugger.rc"
t -f /dev/null start-server \; set-option -g exit-empty off || give_up "tmux server did not start"
start_ns=$(date +%s%N)
t new-session -d -s bochs -x 80 -y 25 \
  "ip netns exec '$ns' env LINES=25 COLUMNS=80 TERM=xterm-256color bochs -q -f '$work/bochsrc' -rc '$work/debugger.rc' \
    >'$work/bochs.out' 2>'$work/bochs.err'; echo EXIT=\$?; sleep 120" || give_up "tmux session bochs did not start"
wait_for "grep -q 'connected to screen' '$work/bochs.err'" 100 || give_up "Bochs made no screen: $(tail -3 "$work/bochs.err")"
pts=$(sed -n 's/.*connected to screen "\(.*\)".*/\1/p' "$work/bochs.err")
t new-session -d -s "$session" -x 80 -y 25 "env TERM=xterm-256color socat -,raw,echo=0 'FILE:$pts,raw,echo=0'; sleep 120" ||
  give_up "tmux session $session did not start"
if wait_for '[ "$(cells 0 72 7)" = Desktop ]' 1200; then
  pass "Bochs at $ips instructions a second: boot to desktop in $((($(date +%s%N) - start_ns) / 1000000)) ms"
else
  give_up "no desktop on Bochs"
fi
grep -qF 'RS232 OK' "$work/bochs.out" && pass "the serial link's start-up says \"RS232 OK\"" ||
  fail "no \"RS232 OK\" from the serial link's start-up"

# --- Pings from the TUN side ---
in_ns ping -c 10 -i 0.5 -s 64 -W 5 "$own" >"$work/ping.log" 2>&1
if grep -qF "10 packets transmitted, 10 received" "$work/ping.log" && ! grep -qE "DUP|wrong data" "$work/ping.log"; then
  pass "pings from the TUN side are answered, every one ($(grep -oE 'rtt.*' "$work/ping.log"))"
else
  fail "pings were not all answered: $(grep -E 'transmitted' "$work/ping.log")"
fi

# --- The page, read whole with Down, `reads` times ---
# The line's bound: the page and its headers at 960 bytes a second, leaving
# out the TCP/IP headers and SLIP's escapes.
page_bytes=$(stat -c %s "$pages$page")
bound_ms=$(((page_bytes + 300) * 1000 / 960))
programs_menu
press Enter  # "Web browser"
wait_for "pane_says '[WWW]'" 100 || give_up "no browser window"
type_text "$peer$page"
whole=0
for ((n = 1; n <= reads && SECONDS < budget; n++)); do
  started=$(date +%s%N)
  # Enter in the address entry moves the focus to Stop, and so does Go; after
  # "Done." it is on Down, two stops left of Go.
  if [ "$n" -eq 1 ]; then press Enter; else press Right Right Enter; fi
  downs=0
  for ((i = 0; i < 200 && SECONDS < budget; i++)); do
    wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 1200 || break
    [ "$(status_line)" = "Done." ] && break
    area >"$work/before.txt"
    [ "$downs" -eq 0 ] && press Left  # from Stop to Down
    press Enter
    downs=$((downs + 1))
    wait_for '! area | cmp -s - "$work/before.txt" || [ "$(status_line)" = "Done." ]' 1200
  done
  took=$((($(date +%s%N) - started) / 1000000))
  if [ "$(status_line)" = "Done." ] && contains "$(area)" "Adler"; then
    whole=$((whole + 1))
    pass "read $n: the $page_bytes-byte page whole in $took ms ($downs Downs; the line's bound $bound_ms ms)"
  else
    fail "read $n: the page stopped at \"$(status_line)\" after $took ms"
    break
  fi
done
[ "$whole" -eq "$reads" ] || fail "only $whole of $reads reads were whole"
summary
