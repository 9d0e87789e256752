#!/usr/bin/env bash
# The browser over https against real servers, driven only by keys: pelorax
# under tmux with COM1 on a TUN device in a network namespace, where nginx
# (OpenSSL, TLS 1.2) serves pages with an ECDSA and an RSA certificate of a
# CA the test makes and gives the program with --ca-file, dnsmasq knows the
# names, and Python's form echo stands behind nginx. A long page is read
# with Down in one transfer, a form goes out as a POST, http:// is
# redirected to https:// and back; then openssl s_server shows each failure:
# expired, not yet valid, the wrong name, self-signed, TLS 1.3 only, each
# its text and no page; and Java's TLS, told to ignore the request for small
# records, has its page read whole over a second connection that takes its
# 16 KB records.
# Usage: browser_https_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: browser_https_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the https end-to-end test needs root (a network namespace and a TUN device)"
  exit 77
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip ss nginx dnsmasq openssl python3 java; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)

export LC_ALL=C.UTF-8
ns="pelorax-brs-$$"
socket="pelorax-brs-$$"
dev=brs0 peer=10.0.11.1 own=10.0.11.2
work=$(mktemp -d /tmp/pelorax-brs-$$.XXXXXX)
chmod 755 "$work"
session=https
what="browser https"
budget=280
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
status_line() { cells 23 1 36 | trimmed; }
area_says() { contains "$(area)" "$1"; }
# No page of the failed server's: openssl s_server -www would show its own.
no_server_page() { ! area_says "s_server" && ! area_says "Ciphers"; }
done_with() { [ "$(status_line)" = "Done." ] && area_says "$1"; }
entry_is() { local a=$1; [ "$(cells 3 2 32 | trimmed)" = "${a:0:32}" ]; }  # the entry shows 32 characters
logged() { grep -cF -- "$1" "$work/access.log" 2>/dev/null; }

# The pages: a short one each way, and a long one of numbered lines.
pages="$work/www"
mkdir -p "$pages" "$work/body"
echo '<html><body>Secure home, from nginx. <a href="/to-plain">Plain</a></body></html>' >"$pages/home.html"
echo '<html><body>Plain again, from nginx.</body></html>' >"$pages/plain.html"
{
  echo '<html><body>'
  for ((i = 1; i <= 400; i++)); do echo "Line $i of the long page.<br>"; done
  echo 'The end of the long page.</body></html>'
} >"$pages/long.html"
{
  echo '<html><body>'
  for ((i = 1; i <= 1000; i++)); do echo "Row $i in whole records.<br>"; done
  echo 'The end, in whole records.</body></html>'
} >"$pages/whole.html"
"$here/https/make_certs.sh" "$work" || { echo "FAIL: the certificates could not be made"; exit 1; }
openssl pkcs12 -export -in "$work/ec.pem" -inkey "$work/ec.key" -out "$work/ec.p12" -passout pass:pelorax ||
  { echo "FAIL: the Java server's key store could not be made"; exit 1; }

make_namespace "$dev" "$peer" "$own"
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/https/nginx.conf" >"$work/nginx.conf"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
server_log=echo.log start_server python3 "$here/browser/form_echo.py" 127.0.0.1 8000
start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --listen-address="$peer" --bind-interfaces --port=53 \
  --address=/brs.test/"$peer" --pid-file="$work/dnsmasq.pid" --log-facility="$work/dnsmasq.log"
# The failures, one openssl s_server each.
fail_server() {
  local port=$1
  shift
  start_server openssl s_server -accept "$peer:$port" -www -quiet "$@"
}
fail_server 9001 -cert "$work/expired.pem" -key "$work/ec.key"
fail_server 9002 -cert "$work/future.pem" -key "$work/ec.key"
fail_server 9003 -cert "$work/ec.pem" -key "$work/ec.key"
fail_server 9004 -cert "$work/self.pem" -key "$work/ec.key"
fail_server 9005 -cert "$work/ec.pem" -key "$work/ec.key" -tls1_3
# Java's TLS with max_fragment_length switched off, logging its records.
server_log=whole.log start_server java -Djdk.tls.server.disableExtensions=max_fragment_length \
  -Djavax.net.debug=ssl:record "$here/https/whole_records_server.java" "$work/ec.p12" pelorax "$peer" 9006 \
  "$pages/whole.html"
for port in 443 8443 80 8000 9001 9002 9003 9004 9005 9006; do
  wait_for "contains \"\$(in_ns ss -Hlnt)\" \":$port \"" || give_up "nothing listens on port $port"
done

# The program, with the test's CA among its anchors.
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }
t new-session -d -s "$session" -x 90 -y 30 \
  "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev --fast-line --ca-file='$work/ca.pem'; echo \"EXIT=\$?\"; sleep 60" ||
  { echo "FAIL: tmux session did not start"; exit 1; }
wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
set_tcpip "$own" "$peer"

press F1 Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "no Programs menu"
press Enter
wait_for "pane_says '[WWW]'" || give_up "no browser window"

# The address typed into the entry, then Enter; the focus is then on Stop,
# from where Down twice (Go, the entry) comes back to the entry.
backspaces() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  sleep 0.1
}
go_to() {
  backspaces 101
  type_text "$1"
  press Enter
}
open_address() {
  press Down Down
  go_to "$1"
}

# --- http:// to https:// and back ---
go_to "http://secure.brs.test/to-secure"
if wait_for "done_with 'Secure home, from nginx.' && entry_is 'https://secure.brs.test/home.html'"; then
  pass "http:// redirected to https:// shows the secure page, its address in the entry"
else
  fail "the redirect to https did not show the secure page (status '$(status_line)')"
fi
[ "$(logged "https|/home.html|secure.brs.test|200|")" -ge 1 ] && grep -F "https|/home.html|" "$work/access.log" | grep -qF "|TLSv1.2|" &&
  pass "nginx served the page over TLS 1.2 ($(grep -F "https|/home.html|" "$work/access.log" | tail -1 | cut -d'|' -f8))" ||
  fail "nginx logged no TLS 1.2 request for /home.html"
open_address "https://secure.brs.test/to-plain"
if wait_for "done_with 'Plain again, from nginx.' && entry_is 'http://secure.brs.test/plain.html'"; then
  pass "https:// redirected to http:// shows the plain page"
else
  fail "the redirect back to http did not show the plain page (status '$(status_line)')"
fi

# --- RSA ---
open_address "https://rsa.brs.test:8443/home.html"
wait_for "done_with 'Secure home, from nginx.'" && pass "a server with an RSA certificate gives its page" ||
  fail "the RSA server's page did not show (status '$(status_line)')"

# --- A long page in one transfer ---
open_address "https://secure.brs.test/long.html"
wait_for "area_says 'Line 1 of the long page.'" || fail "the long page did not begin"
for ((i = 0; i < 40; i++)); do
  wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 100 || break
  [ "$(status_line)" = "Done." ] && break
  before=$(area)
  press NPage  # Page Down: the next screenful
  wait_for '[ "$(area)" != "$before" ]' 50
done
if wait_for "done_with 'The end of the long page.'"; then
  pass "the long page is read to its end with Down"
else
  fail "the long page did not end (status '$(status_line)')"
fi
long_requests=$(grep -cF "https|/long.html|" "$work/access.log")
[ "$long_requests" -eq 1 ] && grep -F "https|/long.html|" "$work/access.log" | grep -qF "|200|" &&
  grep -F "https|/long.html|" "$work/access.log" | grep -qF "|OK|" &&
  pass "the long page came in one transfer, complete" ||
  fail "the long page took $long_requests requests: $(grep -F "/long.html" "$work/access.log" | tr '\n' ' ')"

# --- A server that ignores the request for small records ---
# Its first record of the page is too large for the small buffer: the
# browser asks again, unseen, with the whole buffer, and reads the page to
# its end with Down, records arriving while it holds.
open_address "https://secure.brs.test:9006/whole.html"
wait_for "area_says 'Row 1 in whole records.'" || fail "the page in whole records did not begin (status '$(status_line)')"
for ((i = 0; i < 80; i++)); do
  wait_for '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = "Done." ]' 100 || break
  [ "$(status_line)" = "Done." ] && break
  before=$(area)
  press NPage
  wait_for '[ "$(area)" != "$before" ]' 50
done
if wait_for "done_with 'The end, in whole records.'"; then
  pass "a server that ignores the request for small records has its page read whole"
else
  fail "the page in whole records did not end (status '$(status_line)')"
fi
whole_connections=$(grep -c "^whole-records: connection [0-9]" "$work/whole.log")
whole_served=$(grep -c "^whole-records: connection 2: GET /whole.html" "$work/whole.log")
# The second connection's records: the page written in one go goes in 16 KB ones.
whole_big=$(awk '/^whole-records: connection 1[:\ ]/ { second = 1 } second && /application_data, length = 16384/ { n++ }
  END { print n + 0 }' "$work/whole.log")
[ "$whole_connections" -eq 2 ] && [ "$whole_served" -eq 1 ] && [ "$whole_big" -ge 1 ] &&
  pass "asked again once, on a connection that took 16 KB records ($whole_big of them)" ||
  fail "the server saw $whole_connections connection(s), $whole_big record(s) of 16 KB after the first: $(grep '^whole-records' "$work/whole.log" | tr '\n' ' ')"

# --- The failures: each its text, and no page ---
failure_case() {
  local label=$1 address=$2 text=$3
  open_address "$address"
  if wait_for "[ \"\$(status_line)\" = '$text' ] && no_server_page"; then
    pass "$label: '$text' and no page"
  else
    fail "$label: the status says '$(status_line)', not '$text'"
  fi
}
failure_case "an expired certificate" "https://secure.brs.test:9001/" "Certificate expired"
failure_case "a certificate not valid yet" "https://secure.brs.test:9002/" "Certificate not yet valid (clock?)"
failure_case "another name" "https://other.brs.test:9003/" "Name does not match the certificate"
failure_case "a self-signed certificate" "https://secure.brs.test:9004/" "Certificate not trusted"
failure_case "a TLS 1.3-only server" "https://secure.brs.test:9005/" "Server needs a newer TLS"

# --- A form's POST through nginx ---
open_address "https://secure.brs.test/form/login.html"
wait_for "done_with '[Log in]'" || fail "the login form did not show over https (status '$(status_line)')"
press Down Down Down Down Down Down Down Down Down Enter  # from Stop: Go, the entry, six fields, Log in
if wait_for "done_with 'POST /login'"; then
  pass "a form goes out as a POST over https"
else
  fail "no POST answer over https (status '$(status_line)')"
fi
sent=$(grep -F "POST /login " "$work/echo.log" | tail -1 | cut -d' ' -f3-)
contains "$sent" "user=a&" && contains "$sent" "token=t0k3n" && pass "the POST's body came through nginx: $sent" ||
  fail "the server got '$sent'"
entry_is "https://secure.brs.test/login" && pass "the form's target keeps the scheme" ||
  fail "the form's target is '$(cells 3 2 32 | trimmed)'"

summary
