#!/usr/bin/env bash
# The browser over https beside plain http at 9600 baud: the real program
# under tmux, COM1 on a TUN device in a network namespace of its own (root
# only), nginx with TLS 1.2 and certificates of a CA made here (given with
# --ca-file). It prints, for a small page, the seconds from Enter to "Done."
# over http, over https with an ECDSA P-256 and with an RSA-2048 certificate,
# and over https again (a resumed session); then for the 30 KB zlib page
# (tests/e2e/browser/www/zlib/zlib_how.html) the first screen and Go to
# "Done." over http and over https (nginx's 16 KB records, and 4 KB ones with
# ssl_buffer_size), Page Down pressed as soon as the browser waits for its
# reader.
# Usage: bench/https_figures.sh PATH-TO-PELORAX
# With PELORAX_TRACE=FILE the line's packets are captured (tcpdump, at the
# namespace's end of the TUN device) into FILE, which bench/line_trace.py
# reads (where the seconds go); with PELORAX_ROWS=REGEX only
# the figures whose label matches are measured.
set -uo pipefail

bin=${1:?usage: https_figures.sh PATH-TO-PELORAX}
[ "$(id -u)" -eq 0 ] || { echo "needs root (a network namespace and a TUN device)"; exit 1; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/tests/e2e

export LC_ALL=C.UTF-8
ns="pelorax-bhs-$$"
socket="pelorax-bhs-$$"
dev=bhs0 peer=10.0.12.1 own=10.0.12.2
work=$(mktemp -d /tmp/pelorax-bhs-$$.XXXXXX)
chmod 755 "$work"
session=bench
what="https figures"
budget=1500
# shellcheck source=../tests/e2e/e2e_lib.sh
. "$here/e2e_lib.sh"

status_line() { cells 23 1 36 | trimmed; }
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
backspaces() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  sleep 0.1
}

pages="$work/www"
mkdir -p "$pages/zlib" "$work/body"
echo '<html><body>A small page.</body></html>' >"$pages/small.html"
cp "$here/browser/www/zlib/zlib_how.html" "$pages/zlib/"
"$here/https/make_certs.sh" "$work" || { echo "the certificates could not be made"; exit 1; }
make_namespace "$dev" "$peer" "$own"
if [ -n "${PELORAX_TRACE:-}" ]; then
  start_server tcpdump -i "$dev" -n -U -s 200 -w "$PELORAX_TRACE"
fi
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/https/nginx.conf" |
  sed -e 's/^  log_format brs .*/  log_format brs "$scheme|$request_uri|$status|$body_bytes_sent|$bytes_sent|$ssl_session_reused|$ssl_cipher";/' \
  >"$work/nginx.conf"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --listen-address="$peer" --bind-interfaces --port=53 --address=/brs.test/"$peer" --pid-file="$work/dnsmasq.pid"
wait_for 'contains "$(in_ns ss -Hlnt)" ":443 "' || give_up "nginx did not start"

t -f /dev/null start-server \; set-option -g exit-empty off || exit 1
t new-session -d -s "$session" -x 90 -y 30 \
  "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev --ca-file='$work/ca.pem'; sleep 60" || exit 1
wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
set_tcpip "$own" "$peer" >/dev/null
press F1 Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "no Programs menu"
press Enter
wait_for "pane_says '[WWW]'" || give_up "no browser window"
first=1

# Opens `address` and reads it to "Done."; prints the seconds to the first
# screen and to "Done.".
timed() {
  local address=$1 start now shown=""
  ((first)) || press Down Down  # from Stop back to the entry
  first=0
  backspaces 101
  type_text "$address"
  start=$(date +%s.%N)
  press Enter
  for ((i = 0; i < 400; i++)); do
    wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ] || contains "$(status_line)" "ertificate"' 600 || break
    now=$(date +%s.%N)
    [ -z "$shown" ] && shown=$(echo "$now - $start" | bc)
    [ "$(status_line)" = "Down shows more." ] || break
    local before
    before=$(area)
    press NPage
    wait_for '[ "$(area)" != "$before" ]' 600
  done
  echo "$shown $(echo "$(date +%s.%N) - $start" | bc) $(status_line)" >"$work/timed.txt"
}
# One figure: the label, then the address timed.
row() {
  [[ "$1" =~ ${PELORAX_ROWS:-.} ]] || return 0
  timed "$2"
  # shellcheck disable=SC2046
  set -- "$1" $(cat "$work/timed.txt")
  printf '%-36s first screen %6.2f s, Done. %6.2f s (%s)\n' "$1" "$2" "$3" "${*:4}"
}

row "small page, http" "http://secure.brs.test/small.html"
row "small page, https, ECDSA P-256" "https://secure.brs.test/small.html"
row "small page, https again (resumed)" "https://secure.brs.test/small.html"
row "small page, https, RSA-2048" "https://rsa.brs.test:8443/small.html"
row "30 KB page, http" "http://secure.brs.test/zlib/zlib_how.html"
row "30 KB page, https" "https://secure.brs.test/zlib/zlib_how.html"
row "30 KB page, https, 4 KB records, resumed" "https://secure.brs.test:4443/zlib/zlib_how.html"
echo "nginx's log (scheme|uri|status|body bytes|all bytes|session reused|cipher):"
cat "$work/access.log"
