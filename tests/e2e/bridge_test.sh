#!/usr/bin/env bash
# The line bridge between the real program and a TUN device, driven by keys:
# pelorax runs under tmux with COM1 on a TCP stream to pelorax-bridge, which
# joins it to a TUN device in a network namespace of its own, where an echo
# server answers. Twice: plain, and with --cslip, where the bridge compresses
# the headers towards the system from the start and the system follows. The
# same telnet session both times; the stream's byte counts (ss) show the
# compression both ways.
# Usage: bridge_test.sh PATH-TO-PELORAX PATH-TO-PELORAX-BRIDGE (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: bridge_test.sh PATH-TO-PELORAX PATH-TO-PELORAX-BRIDGE}
bridge=${2:?usage: bridge_test.sh PATH-TO-PELORAX PATH-TO-PELORAX-BRIDGE}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the bridge end-to-end test needs root (a network namespace and a TUN device)"
  exit 77  # ctest counts it skipped
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
bridge=$(cd "$(dirname "$bridge")" && pwd)/$(basename "$bridge")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
[ -x "$bridge" ] || { echo "FAIL: no bridge at $bridge"; exit 1; }
for tool in tmux ip ss socat; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

export LC_ALL=C.UTF-8  # capture-pane's text is cut by characters, not bytes
ns="pelorax-bridge-$$"
socket="pelorax-bridge-$$"
session=""
what=bridge
budget=100
dev=pelorax0
peer=10.0.9.1  # the namespace's end of the TUN device, where the echo server listens
own=10.0.9.2   # the system's own address
stream_port=5554  # and one more for each session, so that none waits for the last one's port
work=$(mktemp -d /tmp/pelorax-bridge-$$.XXXXXX)
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

make_namespace "$dev" "$peer" "$own"
start_server socat "TCP-LISTEN:7,bind=$peer,reuseaddr,fork" PIPE
wait_for "listening -t sport = :7" || give_up "the echo server did not start"
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }

# The telnet window at the top left: the text area rows 11 to 20, the status line row 22.
telnet_status_is() { [ "$(cells 22 1 38 | trimmed)" = "$1" ]; }
telnet_rows() {
  local r
  for ((r = 11; r <= 20; r++)); do cells "$r" 1 38 | trimmed; echo; done | grep -cxF -- "$1"
}

# One session through the bridge (its flags after `mode`): six lines echoed.
# The bytes the bridge sent to the system and took from it go to $work/counts-MODE.
session_through_bridge() {
  local mode=$1 line pid counts
  shift
  stream_port=$((stream_port + 1))
  server_log="bridge-$mode.log" start_server "$bridge" "--line=listen:$stream_port" "--net=tun:$dev" --baud=0 "$@"
  wait_for "[ -n \"\$(in_ns ss -Hlnt 'sport = :$stream_port')\" ]" || give_up "$mode: the bridge does not listen"
  # The bridge's own id (the one started holds the TUN device until it ends).
  pid=$(in_ns ss -Hltnp "sport = :$stream_port" | grep -oP 'pid=\K[0-9]+' | head -1)
  session=$mode
  t new-session -d -s "$mode" -x 90 -y 30 \
    "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tcp:127.0.0.1:$stream_port --ip=$own --dns=$peer; echo \"EXIT=\$?\"; sleep 60" ||
    give_up "$mode: tmux session did not start"
  wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "$mode: no desktop"
  press F1
  wait_for '[ "$(cells 1 0 5)" = About ]' || give_up "$mode: F1 did not open the Pelorax menu"
  press Right
  wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "$mode: no Programs menu"
  press Down Down Enter  # "Telnet client"
  wait_for "pane_says '[Simple telnet]'" || give_up "$mode: no telnet window"
  press BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  type_text "$peer"
  press Enter Down BSpace BSpace BSpace BSpace BSpace
  type_text 7
  press Enter Down Enter  # Connect
  wait_for 'telnet_status_is Connected' || give_up "$mode: no connection through the bridge"
  for line in "line 1 over the bridge" "line 2 over the bridge" "line 3 over the bridge" "line 4 over the bridge" \
    "line 5 over the bridge" "line 6 over the bridge"; do
    press Down
    type_text "$line"
    press Enter Up
    wait_for "[ \"\$(telnet_rows '$line')\" -eq 2 ]" || fail "$mode: \"$line\" did not come back"
  done
  # The bridge's end of the stream: bytes_acked went to the system, bytes_received came from it.
  counts=$(in_ns ss -tinH state established "( sport = :$stream_port )" | tr -s ' ' '\n')
  echo "$(grep -oP '^bytes_acked:\K[0-9]+' <<<"$counts") $(grep -oP '^bytes_received:\K[0-9]+' <<<"$counts")" \
    >"$work/counts-$mode"
  press Down Down Down Enter  # Disconnect
  wait_for 'telnet_status_is "Connection closed"' || fail "$mode: Disconnect did not close"
  press 'C-\'
  wait_for "pane_says EXIT=0" || fail "$mode: Ctrl-\\ did not end the program"
  kill -TERM "$pid" 2>/dev/null
  wait_for "! kill -0 $pid 2>/dev/null"
  t kill-session -t "$mode" 2>/dev/null
}

session_through_bridge slip
session_through_bridge cslip --cslip
read -r plain_to plain_from <"$work/counts-slip"
read -r vj_to vj_from <"$work/counts-cslip"
echo "bytes to the system / from it: $plain_to / $plain_from plain, $vj_to / $vj_from with --cslip"
if [[ "$plain_to$plain_from$vj_to$vj_from" =~ ^[0-9]+$ ]] && [ "$failures" -eq 0 ]; then
  pass "the same session through the bridge, plain and with --cslip"
  # The headers of all but a connection's first segments and its SYN and FIN
  # become a few bytes: a quarter less at least, each way.
  if [ $((vj_to * 4)) -le $((plain_to * 3)) ] && [ $((vj_from * 4)) -le $((plain_from * 3)) ]; then
    pass "with --cslip the headers are compressed both ways: the system follows the bridge"
  else
    fail "with --cslip the stream is not shorter both ways"
  fi
else
  fail "no byte counts from the bridge's stream"
fi

summary
