#!/usr/bin/env bash
# The telnet client of the real program against real peers, driven only by
# keys as a user would: pelorax runs under tmux with COM1 on a TUN device in a
# network namespace of its own, where an echo server (socat), a name server
# (dnsmasq) and a telnet server (inetutils telnetd) answer on 10.0.9.1.
# Usage: telnet_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: telnet_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the telnet end-to-end test needs root (a network namespace and a TUN device)"
  exit 77  # ctest counts it skipped
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip socat dnsmasq /usr/sbin/telnetd; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

export LC_ALL=C.UTF-8  # capture-pane's text is cut by characters, not bytes
ns="pelorax-e2e-$$"
socket="pelorax-e2e-telnet-$$"
session=desk
what=telnet
budget=90
dev=pelorax0
peer=10.0.9.1  # the namespace's end of the line, where the servers listen
own=10.0.9.2   # the system's own address
name=echo.pelorax.test
echo_port=7
work=$(mktemp -d)
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

# The telnet window stands at the top left: its interior starts at column 1,
# row 3, the Host entry's text at column 2 and the Port entry's at column 32
# of row 4; the ten rows of its text area are rows 11 to 20, 38 characters wide,
# and its status line is row 22.
area() {
  local r
  for ((r = 11; r <= 20; r++)); do cells "$r" 1 38 | trimmed; echo; done
}
status_is() { [ "$(cells 22 1 38 | trimmed)" = "$1" ]; }
# How many rows of the text area are exactly `text`.
area_rows() { area | grep -cxF -- "$1"; }

# --- The namespace and its servers ---
make_namespace "$dev" "$peer" "$own"
start_server socat "TCP-LISTEN:$echo_port,bind=$peer,reuseaddr,fork" PIPE
start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --bind-interfaces --listen-address="$peer" --port=53 --address="/$name/$peer" \
  --pid-file="$work/dnsmasq.pid" --log-queries --log-facility="$work/dnsmasq.log"
# telnetd as inetd would run it, on the accepted connection itself (nofork);
# -h keeps the banner out, so that the login prompt is all the server says.
start_server socat "TCP-LISTEN:23,bind=$peer,reuseaddr,fork" EXEC:"/usr/sbin/telnetd -h",nofork

wait_for "listening -t sport = :$echo_port && listening -t sport = :23 && listening -u sport = :53" ||
  { cat "$work/servers.log"; echo "FAIL: the servers in $ns did not start"; exit 1; }

# --- The program, its own address and the DNS server ---
start_program "$bin" "$dev"
set_tcpip "$own" "$peer"

# --- The telnet client from the Programs menu ---
press F1 Right  # F1 opens the menu used last, the Pelorax menu
wait_for 'cells 1 0 40 | grep -qF "Web browser"' || give_up "no Programs menu"
press Down Down Enter  # "Telnet client"
wait_for "pane_says '[Simple telnet]'" || give_up "no telnet window"

# From the Host entry: the host typed into it, emptied first (Backspace
# starts editing at the end of the text), then the port likewise; ends on
# Connect.
set_host_port() {
  local host=$1 port=$2
  press BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace \
    BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  type_text "$1"
  press Enter Down BSpace BSpace BSpace BSpace BSpace
  type_text "$2"
  press Enter Down
  wait_for '[ "$(cells 4 2 24 | trimmed)" = "$host" ] && [ "$(cells 4 32 5 | trimmed)" = "$port" ]'
}

# From Connect: down to the line entry, type, and Enter, which sends it; back
# up to Connect. Both copies must show: the client's own echo once the server
# has acknowledged the line, and the server's echo of it.
send_line() {
  press Down
  type_text "$1"
  press Enter Up
  wait_for "[ \"\$(area_rows '$1')\" -eq 2 ]"
}

# Connects to `host` on the echo port, sends two lines, sees them come back,
# disconnects. The focus starts and ends on the Host entry. `resolved` is
# how often the area said "Resolving host..." by the time it was connected.
resolved=0
echo_round() {
  local host=$1 what=$2 first=$3 second=$4
  set_host_port "$host" "$echo_port" || fail "$what: the Host and Port entries do not show $host and $echo_port"
  press Enter  # Connect
  if wait_for 'status_is Connected'; then
    pass "$what: Connect reaches the echo server"
  else
    fail "$what: no connection to the echo server"
    return
  fi
  resolved=$(area_rows 'Resolving host...')
  if send_line "$first" && send_line "$second"; then
    pass "$what: two lines sent come back from the echo server into the text area"
  else
    fail "$what: the lines sent did not come back"
  fi
  press Down Down Down Enter Up Up Up Up Up  # Disconnect, last, then up to the Host entry
  if wait_for 'status_is "Connection closed"' && [ "$(area_rows 'Connection closed')" -ge 1 ]; then
    pass "$what: Disconnect ends with \"Connection closed\""
  else
    fail "$what: Disconnect did not end with \"Connection closed\""
  fi
}

echo_round "$peer" "by address" "first line by address" "second line, 2 of 2"
if [ "$resolved" -eq 0 ]; then
  pass "an address connects without asking the name server"
else
  fail "an address went to the name server"
fi
echo_round "$name" "by name" "third line by name" "fourth line: the last"
if [ "$resolved" -eq 1 ] && grep -qF "query[A] $name" "$work/dnsmasq.log"; then
  pass "the name is resolved by the name server"
else
  fail "the name was not asked of the name server"
fi

# --- One connection at a time, and attempts that end when the user says so ---
# The focus is on the Host entry. Disconnect with nothing connected:
press Down Down Down Down Down Enter Up Up Up Up Up
if wait_for 'status_is "Not connected"'; then
  pass "Disconnect with nothing connected says \"Not connected\""
else
  fail "Disconnect with nothing connected did not say \"Not connected\""
fi
# An address where nobody answers (the namespace forwards nothing): the
# attempt is being made until Disconnect, which ends it at once.
silent=10.0.9.3
set_host_port "$silent" "$echo_port" || fail "silent host: the Host and Port entries do not show $silent"
press Enter  # Connect
wait_for 'status_is "Connecting..."' || fail "silent host: no \"Connecting...\""
press Enter  # Connect again while connecting
if wait_for 'status_is "Disconnect first"'; then
  pass "Connect while a connection is being opened says \"Disconnect first\""
else
  fail "Connect while connecting did not say \"Disconnect first\""
fi
press Down Down Down Enter  # Disconnect
if wait_for 'status_is "Connection closed"' && sleep 1 && status_is "Connection closed"; then
  pass "Disconnect while connecting to a silent host ends the attempt at once"
else
  fail "Disconnect while connecting did not end the attempt"
fi
press Up Up Up Enter  # Connect: a new attempt may start now
if wait_for 'status_is "Connecting..."'; then
  pass "after that, Connect starts a new attempt"
else
  fail "Connect after an ended attempt did not start a new one"
fi
press Down Down Down Enter Up Up Up Up Up  # Disconnect, up to the Host entry
wait_for 'status_is "Connection closed"' || fail "the second attempt did not end on Disconnect"

# --- A real telnet server: its login prompt, and no negotiation bytes shown ---
set_host_port "$peer" 23 || fail "telnet server: the Host and Port entries do not show $peer and 23"
press Enter  # Connect
if wait_for 'status_is Connected' && wait_for 'area | grep -qE "login: *\$"'; then
  pass "the telnet server's login prompt appears in the text area"
else
  fail "no login prompt from the telnet server"
fi
sleep 1  # what else the server sends after its requests has arrived by now
# The area holds only the client's messages and what the servers sent as
# text: printable ASCII. A telnet command shown as data would be a glyph (IAC
# is 0xFF, the options are control codes), or a replacement character.
shown=$(area)
if ! printf '%s' "$shown" | LC_ALL=C grep -q '[^ -~]' && ! printf '%s' "$shown" | grep -qF '?' &&
  [ "$(printf '%s\n' "$shown" | grep -cE '^[A-Za-z0-9._-]* ?login: *$')" -eq 1 ]; then
  pass "no stray bytes around the negotiation: the prompt row is the prompt alone"
else
  fail "stray characters in the text area"
  printf '%s\n' "$shown" | od -c | head -40
fi
press Enter  # Connect while connected
if wait_for 'status_is "Disconnect first"' && [ "$(area | grep -cE 'login: *$')" -eq 1 ]; then
  pass "Connect while connected says \"Disconnect first\" and opens nothing"
else
  fail "Connect while connected did not say \"Disconnect first\""
fi
press Down Down Down Enter  # Disconnect
if wait_for 'status_is "Connection closed"'; then
  pass "Disconnect from the telnet server ends with \"Connection closed\""
else
  fail "Disconnect from the telnet server did not end with \"Connection closed\""
fi

press 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program"

summary
