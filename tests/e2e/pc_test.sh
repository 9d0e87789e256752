#!/usr/bin/env bash
# The real PC's image on an emulated PC, driven only by keys as a user would:
# QEMU (TCG) shows the PC's screen in tmux through its curses display, which
# turns the keys tmux sends back into scan codes for the PC's keyboard
# controller. COM1 is a TCP socket to pelorax-bridge, which joins it at 9600
# baud to a TUN device in a network namespace of the test's own, where nginx,
# an echo server (socat) and OpenSMTPD answer on 10.0.9.1; a second run puts
# the bridge on user-mode networking in a namespace with loopback alone.
# Usage: pc_test.sh PATH-TO-PELORAX-PC.ELF PATH-TO-PELORAX-BRIDGE
# (as root; skipped with 77 otherwise)
set -uo pipefail

image=${1:?usage: pc_test.sh PATH-TO-PELORAX-PC.ELF PATH-TO-PELORAX-BRIDGE}
bridge=${2:?usage: pc_test.sh PATH-TO-PELORAX-PC.ELF PATH-TO-PELORAX-BRIDGE}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the PC end-to-end test needs root (network namespaces and a TUN device)"
  exit 77
fi
image=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")
bridge=$(cd "$(dirname "$bridge")" && pwd)/$(basename "$bridge")
[ -f "$image" ] || { echo "FAIL: no image at $image"; exit 1; }
[ -x "$bridge" ] || { echo "FAIL: no bridge at $bridge"; exit 1; }
for tool in tmux ip ss nginx socat ping qemu-system-i386 /usr/sbin/smtpd unshare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
pages="$here/browser/www"

export LC_ALL=C.UTF-8
ns="pelorax-pc-$$"
user_ns="pelorax-pc-user-$$"
socket="pelorax-pc-$$"
session=pc
what=PC
budget=260
namespaces=("$ns" "$user_ns")
dev=pcq0
peer=10.0.9.1  # the namespace's end of the line, where the servers listen
own=10.0.9.2   # the PC's own address, on its boot line
line_port=5601 # the bridge's port for QEMU's COM1, inside each namespace
mx=mail.pelorax.test
work=$(mktemp -d /tmp/pelorax-pc-$$.XXXXXX)
chmod 755 "$work"  # nginx's worker and the mail delivery run as nobody
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

backspaces() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  sleep 0.2
}

# F1 opens the menu used last: from there, Right until the Programs menu shows.
programs_menu() {
  local i
  press F1
  for ((i = 0; i < 4; i++)); do
    wait_for 'contains "$(cells 1 0 40)" "Web browser"' 10 && return 0
    press Right
  done
  give_up "$session: no Programs menu"
}

# The bridge in namespace `netns` with the network side `net`, then QEMU in
# tmux session `name` (80 x 25, the PC's screen cell for cell) with COM1 on
# it and `boot_line` as the system's settings. Waits for the desktop and
# says how long the boot took.
boot_pc() {
  local name=$1 netns=$2 net=$3 boot_line=$4 baud=${5:-9600}
  ip netns exec "$netns" setsid "$bridge" --line=listen:$line_port --net="$net" --baud="$baud" \
    </dev/null >>"$work/bridge-$name.log" 2>&1 &
  server_pids+=($!)
  bridge_pid=$!
  wait_for "contains \"\$(cat '$work/bridge-$name.log')\" 'waits for a TCP connection'" ||
    give_up "$name: the bridge did not start"
  [ -n "$(t list-sessions 2>/dev/null)" ] ||
    { t -f /dev/null start-server \; set-option -g exit-empty off || give_up "tmux server did not start"; }
  local started=$SECONDS
  local start_ns
  start_ns=$(date +%s%N)
  t new-session -d -s "$name" -x 80 -y 25 \
    "ip netns exec '$netns' env TERM=xterm-256color qemu-system-i386 -accel tcg -m 16 -rtc base=utc \
      -display curses -monitor none -kernel '$image' -append '$boot_line' \
      -debugcon file:'$work/debugcon-$name.log' -serial tcp:127.0.0.1:$line_port; echo EXIT=\$?; sleep 120" ||
    give_up "tmux session $name did not start"
  session=$name
  wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "$name: no desktop"
  echo "$name: boot to desktop in $((($(date +%s%N) - start_ns) / 1000000)) ms"
  : "$started"
}

# --- The namespace and its servers ---
make_namespace "$dev" "$peer" "$own"
# nginx as the browser's test runs it, with its pages.
nginx_conf() {
  mkdir -p "$1"
  sed -e "s|@WORK@|$1|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/browser/nginx.conf" >"$1/nginx.conf"
}
nginx_conf "$work"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
start_server socat "TCP-LISTEN:7,bind=$peer,reuseaddr,fork" PIPE
mkdir -p "$work/Maildir" "$work/run"
chown nobody "$work/Maildir"
printf '@example.net nobody\n' >"$work/vusers"
cat >"$work/smtpd.conf" <<CONF
table vusers file:$work/vusers
listen on $peer port 25 hostname $mx
action "deliver" maildir "$work/Maildir" virtual <vusers>
match from any for any action "deliver"
CONF
chmod 600 "$work/smtpd.conf"
server_log=smtpd.log start_server unshare -m sh -c "mount -t tmpfs -o mode=0711 tmpfs /var/spool &&
  mkdir -m 711 /var/spool/smtpd && mount --bind '$work/run' /run && exec /usr/sbin/smtpd -d -f '$work/smtpd.conf'"
wait_for "[ -n \"\$(in_ns ss -Hlnt sport = :80)\" ] && listening -t sport = :7 && listening -t sport = :25" ||
  give_up "the servers in $ns did not start"

# --- A stress of the serial interrupt: an unpaced line, where bytes reach
# the UART back to back while the main loop takes them from the ring. A
# byte lost or repeated between the handler and the main loop spoils a
# frame, and its ping goes unanswered; one changed would show as wrong data.
# Three pings stay in flight, so one frame arrives while the loop works on
# the one before, yet the rings always have room: a flood would outrun a slow
# emulator, and the frames its full rings shed would hide what is measured.
# A change of a ring's count that the other side overwrote leaves the count
# wrong for good, and a frame's last byte then waits in its ring for the next
# frame: so a lone ping after the stress must be answered on its own.
boot_pc stress "$ns" "tun:$dev" "IP=$own DNS=$peer" 0
# (A run that takes more than two minutes is ended as Ctrl-C would, with its figures.)
in_ns timeout -s INT 120 ping -A -l 3 -c 600 -s 300 -W 2 "$own" >"$work/flood.log" 2>&1
if grep -qF "600 packets transmitted, 600 received" "$work/flood.log" && ! grep -qE "DUP|wrong data" "$work/flood.log"; then
  pass "600 pings of 328 bytes, three in flight over an unpaced line, are all answered, none changed or repeated ($(grep -oE 'time [0-9]+ms' "$work/flood.log"))"
else
  fail "pings over an unpaced line: $(grep -E 'transmitted|DUP|wrong' "$work/flood.log" | head -3)"
fi
lone=0
for i in 1 2 3; do
  in_ns ping -c 1 -s 300 -W 5 "$own" >"$work/lone.log" 2>&1 && grep -qF "1 received" "$work/lone.log" && lone=$((lone + 1))
done
if [ "$lone" -eq 3 ]; then
  pass "after the stress, three lone pings are each answered on their own: no byte waits in a ring"
else
  fail "after the stress, only $lone of three lone pings were answered: a byte waits in a ring"
fi
t kill-session -t stress
kill -TERM -- "-$bridge_pid" 2>/dev/null
wait_for "! kill -0 $bridge_pid 2>/dev/null" || give_up "the stress run's bridge did not end"

# --- Boot: the desktop, the console line, the settings from the boot line ---
boot_pc tun "$ns" "tun:$dev" "IP=$own DNS=$peer TZ=UTC+00:00"
pass "the desktop draws on the PC's screen"
if wait_for "grep -qF 'RS232 OK' '$work/debugcon-tun.log'"; then
  pass "the serial link's start-up says \"RS232 OK\""
else
  fail "no \"RS232 OK\" from the serial link's start-up"
fi

# --- The menus, and the boot line's address in TCP/IP config ---
press F1
if wait_for '[ "$(cells 1 0 5)" = About ]'; then
  pass "F1 opens the Pelorax menu"
else
  give_up "F1 did not open the Pelorax menu"
fi
press Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' && pass "Right moves to the Programs menu" ||
  fail "Right did not move to the Programs menu"
press Left Down Down Enter  # "TCP/IP conf"
if wait_for "pane_says '[TCP/IP config]'" && [ "$(cells 10 17 16 | trimmed)" = "$own" ] &&
  [ "$(cells 12 17 16 | trimmed)" = "$peer" ]; then
  pass "TCP/IP config shows the address and the DNS server from the boot line"
else
  fail "TCP/IP config does not show the boot line's settings"
fi
press Down Down Enter  # Ok
wait_for "! pane_says '[TCP/IP config]'" || give_up "Ok did not close the TCP/IP config window"

# --- Pings from the host's side of the TUN bridge, within the line's speed ---
in_ns ping -c 10 -i 0.5 -s 64 -W 5 "$own" >"$work/ping.log" 2>&1
if grep -qF "10 packets transmitted, 10 received" "$work/ping.log" && ! grep -qE "DUP|wrong data" "$work/ping.log"; then
  pass "pings from the TUN side are answered, every one ($(grep -oE 'rtt.*' "$work/ping.log"))"
else
  fail "pings from the TUN side were not all answered"
  tail -3 "$work/ping.log"
fi

# --- The telnet client and the echo server ---
programs_menu
press Down Down Enter  # "Telnet client"
wait_for "pane_says '[Simple telnet]'" || give_up "no telnet window"
backspaces 24
type_text "$peer"
press Enter Down
backspaces 5
type_text 7
press Enter Down Enter  # Connect
if wait_for '[ "$(cells 22 1 38 | trimmed)" = Connected ]' 200; then
  pass "telnet: Connect reaches the echo server"
else
  fail "telnet: no connection to the echo server"
fi
press Down
type_text "over a real UART"
press Enter Up  # Enter sends the line; back up to Connect
if wait_for '[ "$(for r in $(seq 11 20); do cells $r 1 38 | trimmed; echo; done | grep -cxF "over a real UART")" -eq 2 ]' 200; then
  pass "telnet: the line sent comes back from the echo server"
else
  fail "telnet: the line sent did not come back"
fi
press Down Down Down Enter  # past the line and Send to Disconnect
wait_for '[ "$(cells 22 1 38 | trimmed)" = "Connection closed" ]' 200 || fail "telnet: Disconnect did not close"

# --- The browser: a page from nginx at 9600 baud, read with Down to "Done." ---
status_line() { cells 23 1 36 | trimmed; }
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
programs_menu
press Enter  # "Web browser"
wait_for "pane_says '[WWW]'" || give_up "no browser window"
type_text "$peer/libffi/index.html"
press Enter  # Enter in the address entry opens the address
if wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 600 &&
  contains "$(area)" "libffi"; then
  pass "browser: the page from nginx arrives over the 9600-baud line ($(status_line))"
else
  give_up "browser: the page did not arrive ($(status_line))"
fi
press Left  # from Stop to Down
: >"$work/read.txt"
for ((i = 0; i < 8 && SECONDS < budget; i++)); do
  area >>"$work/read.txt"
  [ "$(status_line)" = "Done." ] && break
  area >"$work/before.txt"
  press Enter
  wait_for '{ [ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]; } && ! area | cmp -s - "$work/before.txt"' 600
done
if [ "$(status_line)" = "Done." ] && grep -qF "Index" "$work/read.txt"; then
  pass "browser: Down reads the page to \"Done.\" ($i Downs)"
else
  fail "browser: Down did not read the page to \"Done.\" ($(status_line), $i Downs)"
fi
grep -qF "/libffi/index.html|$peer|200|" "$work/access.log" || fail "nginx did not log the page"

# --- E-mail to a real mail server ---
programs_menu
press Down Enter  # "E-mail"
wait_for "pane_says '[E-mail setup]'" || give_up "no e-mail setup"
type_text "ann@example.org"
press Enter Down
type_text "$peer"
press Enter Down Down Down Down Enter  # Ok
wait_for "pane_says '[E-mail]' && ! pane_says '[E-mail setup]'" || give_up "Ok did not bring the e-mail window"
type_text "bob@example.net"
press Enter Down Down
type_text "From a PC"
press Enter Down
type_text "Sent over COM1."
press Escape  # Enter would break the line: Escape ends the editing
press Down Enter  # Send
if wait_for '[ "$(find "$work/Maildir/new" -type f 2>/dev/null | wc -l)" -ge 1 ] && contains "$(cells 23 0 80)" "SMTP done"' 600 &&
  grep -qF "Subject: From a PC" "$work"/Maildir/new/* && grep -qF "Sent over COM1." "$work"/Maildir/new/*; then
  pass "e-mail: Send ends with \"SMTP done\" and OpenSMTPD delivers the message"
else
  fail "e-mail: no delivery, or no \"SMTP done\" ($(cells 23 0 80 | trimmed))"
fi
# The Date header comes from the DOS date and time services over the CMOS
# clock (QEMU's keeps UTC here, and TZ says UTC): within two minutes of now.
if python3 - "$work"/Maildir/new/* <<'PY'
import email, email.utils, sys, time
message = email.message_from_binary_file(open(sys.argv[1], "rb"))
when = email.utils.parsedate_to_datetime(message["Date"])
sys.exit(0 if when.utcoffset().total_seconds() == 0 and abs(when.timestamp() - time.time()) < 120 else 1)
PY
then
  pass "e-mail: the Date header is the PC's clock, read from the CMOS"
else
  fail "e-mail: the Date header is not the time now ($(grep -m1 '^Date:' "$work"/Maildir/new/* 2>/dev/null))"
fi

# --- User-mode networking on the bridge, in a namespace with loopback alone ---
ip netns add "$user_ns" || give_up "cannot make the network namespace $user_ns"
ip netns exec "$user_ns" ip link set lo up || give_up "no loopback in $user_ns"
nginx_conf "$work/user"
ip netns exec "$user_ns" setsid nginx -p "$work/user/" -e "$work/user/nginx-error.log" -c "$work/user/nginx.conf" \
  </dev/null >>"$work/servers.log" 2>&1 &
server_pids+=($!)
wait_for "[ -n \"\$(ip netns exec '$user_ns' ss -Hlnt sport = :80)\" ]" || give_up "nginx in $user_ns did not start"
boot_pc user "$user_ns" user "IP=10.0.2.15 DNS=10.0.2.3"
programs_menu
press Enter
wait_for "pane_says '[WWW]'" || give_up "user: no browser window"
type_text "10.0.2.2/libffi/index.html"
press Enter
if wait_for '{ [ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]; } && contains "$(area)" "libffi"' 600; then
  pass "user-mode bridge: the page comes from nginx on the namespace's loopback as 10.0.2.2"
else
  fail "user-mode bridge: no page ($(status_line))"
fi

summary
