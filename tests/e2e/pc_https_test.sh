#!/usr/bin/env bash
# An https page on the real PC's image, driven only by keys: QEMU (TCG) shows
# the PC's screen in tmux as in pc_test.sh, COM1 goes through pelorax-bridge
# at 9600 baud to a TUN device in a network namespace of the test's own,
# where nginx (OpenSSL, TLS 1.2) serves the browser test's pages over http
# and https with an ECDSA P-256 certificate of a test CA, and dnsmasq knows
# the server's name. The image is the one built with that CA among its trust
# anchors (pelorax-pc-test-ca); the build made the CA and the certificates
# with openssl, and the PC's clock (its CMOS, from QEMU's -rtc) is set to an
# hour after the certificate's start, whenever the build was. The same page
# is read over http first, then over https to "Done." with Down, then over
# https again, resuming the session; the time from "Connecting..." to
# "Request sent..." of each is given: the difference to http's is the TLS
# handshake, in full and resumed.
# Usage: pc_https_test.sh PATH-TO-PELORAX-PC-TEST-CA.ELF PATH-TO-PELORAX-BRIDGE CERTS-DIR
# (as root; skipped with 77 otherwise)
set -uo pipefail

usage="usage: pc_https_test.sh PATH-TO-PELORAX-PC-TEST-CA.ELF PATH-TO-PELORAX-BRIDGE CERTS-DIR"
image=${1:?$usage}
bridge=${2:?$usage}
certs=${3:?$usage}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the PC's https end-to-end test needs root (a network namespace and a TUN device)"
  exit 77
fi
image=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")
bridge=$(cd "$(dirname "$bridge")" && pwd)/$(basename "$bridge")
[ -f "$image" ] || { echo "FAIL: no image at $image"; exit 1; }
[ -x "$bridge" ] || { echo "FAIL: no bridge at $bridge"; exit 1; }
for f in ca.pem ec.pem ec.key rsa.pem rsa.key; do
  [ -f "$certs/$f" ] || { echo "FAIL: no $f in $certs (the build makes it with pelorax-pc-test-ca)"; exit 1; }
done
for tool in tmux ip ss nginx dnsmasq openssl qemu-system-i386; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)

export LC_ALL=C.UTF-8
ns="pelorax-pcs-$$"
socket="pelorax-pcs-$$"
session=pcs
what="PC https"
budget=270
dev=pcs0
peer=10.0.13.1  # the namespace's end of the line, where the servers listen
own=10.0.13.2   # the PC's own address, on its boot line
line_port=5602  # the bridge's port for QEMU's COM1, inside the namespace
host=secure.brs.test
page=libffi/index.html
work=$(mktemp -d /tmp/pelorax-pcs-$$.XXXXXX)
chmod 755 "$work"
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

status_line() { cells 23 1 36 | trimmed; }
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
area_says() { contains "$(area)" "$1"; }
readable() { [ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]; }
backspaces() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  sleep 0.2
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Opens `address` from the address entry (where the focus is) and watches the
# status line every 0.1 s until the first screenful, each status it shows
# noted in status.log with its time since Enter: sets `connecting_ms` to the
# time "Connecting..." stood there (from its first sight to the first sight
# of what came after it) and `ready_ms` to the time from Enter to the first
# screenful. The status of the page before does not count.
open_and_time() {
  local address=$1 start seen_connecting=0 status last="" moved=0 i
  backspaces 60
  type_text "$address"
  start=$(now_ms)
  press Enter
  connecting_ms=-1 ready_ms=-1
  echo "-- $address" >>"$work/status.log"
  for ((i = 0; i < 3000 && SECONDS < budget; i++)); do
    status=$(status_line)
    if [ "$status" != "$last" ]; then
      echo "$(($(now_ms) - start)) ms: $status" >>"$work/status.log"
      [ "$last" = "Connecting..." ] && [ "$seen_connecting" -ne 0 ] && connecting_ms=$(($(now_ms) - seen_connecting))
      [ "$status" = "Connecting..." ] && seen_connecting=$(now_ms)
      [ -n "$last" ] && moved=1
      last=$status
    fi
    if [ "$moved" -eq 1 ] && { [ "$status" = "Down shows more." ] || [ "$status" = "Done." ] ||
      [ "${status#Page unchanged. }" != "$status" ]; }; then
      ready_ms=$(($(now_ms) - start))
      return 0
    fi
    case $status in Certificate* | Name* | TLS* | Secure* | Server* | Cannot* | Connection* | Stopped*) return 1 ;; esac
    sleep 0.1
  done
  return 1
}

# --- The namespace and its servers ---
make_namespace "$dev" "$peer" "$own"
cp "$certs"/*.pem "$certs"/*.key "$work/" || give_up "cannot copy the certificates"
mkdir -p "$work/body"
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$here/browser/www|g" -e "s|@PEER@|$peer|g" "$here/https/nginx.conf" >"$work/nginx.conf"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --listen-address="$peer" --bind-interfaces --port=53 \
  --address=/brs.test/"$peer" --pid-file="$work/dnsmasq.pid" --log-facility="$work/dnsmasq.log"
wait_for "[ -n \"\$(in_ns ss -Hlnt sport = :443)\" ] && [ -n \"\$(in_ns ss -Hlnt sport = :80)\" ] && listening -u sport = :53" ||
  give_up "the servers in $ns did not start"

# The PC's clock: an hour into the server certificate's validity, in UTC
# (QEMU's -rtc takes the date; TZ on the boot line says the CMOS keeps UTC).
start=$(openssl x509 -in "$certs/ec.pem" -noout -startdate | cut -d= -f2)
clock=$(date -u -d "$start + 1 hour" +%Y-%m-%dT%H:%M:%S) || give_up "cannot read the certificate's start ($start)"

ip netns exec "$ns" setsid "$bridge" --line=listen:$line_port --net="tun:$dev" --baud=9600 \
  </dev/null >>"$work/bridge.log" 2>&1 &
server_pids+=($!)
wait_for "contains \"\$(cat '$work/bridge.log')\" 'waits for a TCP connection'" || give_up "the bridge did not start"
t -f /dev/null start-server \; set-option -g exit-empty off || give_up "tmux server did not start"
boot_ms=$(now_ms)
t new-session -d -s "$session" -x 80 -y 25 \
  "ip netns exec '$ns' env TERM=xterm-256color qemu-system-i386 -accel tcg -m 16 -rtc base=$clock \
    -display curses -monitor none -kernel '$image' -append 'IP=$own DNS=$peer TZ=UTC+00:00' \
    -debugcon file:'$work/debugcon.log' -serial tcp:127.0.0.1:$line_port; echo EXIT=\$?; sleep 120" ||
  give_up "tmux session $session did not start"
wait_for '[ "$(cells 0 72 7)" = Desktop ]' 600 || give_up "no desktop"
echo "boot to desktop in $(($(now_ms) - boot_ms)) ms, the PC's clock at $clock UTC"

# F1 opens the menu used last: from there, Right until the Programs menu shows.
press F1
for ((i = 0; i < 4; i++)); do
  wait_for 'contains "$(cells 1 0 40)" "Web browser"' 10 && break
  press Right
done
contains "$(cells 1 0 40)" "Web browser" || give_up "no Programs menu"
press Enter  # "Web browser"
wait_for "pane_says '[WWW]'" || give_up "no browser window"

# --- The page over http: the time of a TCP connection alone ---
if open_and_time "http://$host/$page" && area_says "libffi"; then
  plain_connecting=$connecting_ms plain_ready=$ready_ms
  pass "the page over http shows (Go to its first screen in $plain_ready ms)"
else
  give_up "the page over http did not show ($(status_line))"
fi

# --- The same page over https, read to "Done." ---
press Down Down  # from Stop: Go, then the address entry
if open_and_time "https://$host/$page" && area_says "libffi"; then
  pass "the page over https shows after the handshake (Go to its first screen in $ready_ms ms)"
else
  give_up "the page over https did not show ($(status_line))"
fi
press Left  # from Stop to Down
: >"$work/read.txt"
for ((i = 0; i < 8 && SECONDS < budget; i++)); do
  area >>"$work/read.txt"
  [ "$(status_line)" = "Done." ] && break
  area >"$work/before.txt"
  press Enter
  wait_for 'readable && ! area | cmp -s - "$work/before.txt"' 600
done
if [ "$(status_line)" = "Done." ] && grep -qF "Index" "$work/read.txt"; then
  pass "Down reads the https page to \"Done.\" ($i Downs)"
else
  fail "Down did not read the https page to \"Done.\" ($(status_line), $i Downs)"
fi
if grep -F "https|/$page|$host|200|" "$work/access.log" | grep -qF "|TLSv1.2|"; then
  pass "nginx served it over TLS 1.2 ($(grep -F "https|/$page|" "$work/access.log" | tail -1 | cut -d'|' -f8))"
else
  fail "nginx logged no TLS 1.2 request for /$page"
fi
full_connecting=$connecting_ms

# --- The same page again: the session of the first handshake resumed; the
# page has not changed, and its screen left comes back ---
area >"$work/left.txt"
press Right Down Down  # from Down: Stop, Go, then the address entry
if open_and_time "https://$host/$page" && area | cmp -s - "$work/left.txt"; then
  pass "the page over https again (Go to the screen left in $ready_ms ms: $(status_line))"
else
  fail "the page over https did not show again ($(status_line))"
fi
if [ "$(grep -F "https|/$page|" "$work/access.log" | tail -1 | cut -d'|' -f9)" = r ]; then
  pass "the second connection resumed the session of the first (nginx logs it reused)"
else
  fail "the second connection did not resume the session ($(grep -F "https|/$page|" "$work/access.log" | tail -1))"
fi

if [ "$full_connecting" -ge 0 ] && [ "$connecting_ms" -ge 0 ] && [ "$plain_connecting" -ge 0 ]; then
  echo "the TLS handshake on the PC in QEMU at 9600 baud: about $((full_connecting - plain_connecting)) ms in full," \
    "$((connecting_ms - plain_connecting)) ms resumed (\"Connecting...\" for $full_connecting ms and $connecting_ms ms" \
    "over https, $plain_connecting ms over http)"
fi
echo "The status line's texts, each with its time since Enter:"
sed 's/^/  /' "$work/status.log"

summary
