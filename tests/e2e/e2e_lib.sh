# The pieces the end-to-end scripts share: the real program under tmux driven
# by keys, and servers in a network namespace of the test's own with a TUN
# device to the program's COM1. Sourced after the script has set:
#   ns, socket, session  names with the script's pid in them
#   work                 the script's temporary directory
#   what                 the kind of checks, for the summary ("telnet")
#   budget               seconds after which nothing is waited for any more
#   namespaces           (optional) every namespace the script makes; ns alone if unset
# and the cleanup, on exit, is this file's.

failures=0
server_pids=()

cleanup() {
  local path pid pids alive i
  path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null)
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$path" ] && rm -f "$path"
  for pid in "${server_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null; done
  for ((i = 0; i < 20; i++)); do
    alive=0
    for pid in "${server_pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${server_pids[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # Whatever still runs in the namespaces was started here (a forked server
  # child, login under telnetd, the mail server's helpers): it goes too, by
  # its id.
  local n
  for n in "${namespaces[@]:-$ns}"; do
    [[ " $(ip netns list 2>/dev/null | cut -d" " -f1 | tr "\n" " ") " == *" $n "* ]] || continue
    for ((i = 0; i < 20; i++)); do
      pids=$(ip netns pids "$n" 2>/dev/null)
      [ -z "$pids" ] && break
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null
      sleep 0.1
    done
    ip netns del "$n" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

t() { tmux -L "$socket" "$@"; }
in_ns() { ip netns exec "$ns" "$@"; }

pane() { t capture-pane -p -t "$session" 2>/dev/null; }
pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  echo "---- pane $session ----"
  pane
  echo "--------------"
  failures=$((failures + 1))
}
# The rest cannot go on: say why, show the servers' logs, and stop.
give_up() {
  local log
  fail "$1"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "---- $(basename "$log") ----"; tail -40 "$log"; }
  done
  echo "$failures $what check(s) failed."
  exit 1
}
summary() {
  if [ "$failures" -eq 0 ]; then
    echo "All $what checks passed."
    exit 0
  fi
  echo "$failures $what check(s) failed."
  exit 1
}

# Waits at most `limit` tenths of a second (15 s by default), looking every
# 0.1 s, until `condition` (a shell command) holds. Past `budget` seconds of
# the whole run nothing is waited for any more, so that a run where
# everything fails still ends inside ctest's time-out.
wait_for() {
  local condition=$1 limit=${2:-150} i
  for ((i = 0; i < limit && SECONDS < budget; i++)); do
    eval "$condition" && return 0
    sleep 0.1
  done
  return 1
}

# Row `row` (0 = top) of the pane, characters `from` (0 = left) for `count`.
cells() {
  local line
  line=$(pane | sed -n "$(($1 + 1))p")
  printf '%s' "${line:$2:$3}"
}
trimmed() { sed 's/ *$//'; }
# Whether `text` holds `part`. (A grep -q at the end of a pipe would stop
# its writer early, and pipefail would count that as a failure.)
contains() { [[ "$1" == *"$2"* ]]; }
pane_says() { contains "$(pane)" "$1"; }

# Keys one by one, as a user presses them; text as typed, one character at a time.
press() {
  local key
  for key in "$@"; do
    t send-keys -t "$session" "$key"
    sleep 0.05
  done
}
type_text() {
  local i
  local c
  for ((i = 0; i < ${#1}; i++)); do
    c=${1:i:1}
    [ "$c" = ";" ] && c='\;'  # a lone ";" would end tmux's command
    t send-keys -t "$session" -l "$c"
    sleep 0.02
  done
}

# The namespace with the TUN device `dev`: `peer` its end, `own` the system's.
make_namespace() {
  local dev=$1 peer=$2 own=$3
  ip netns add "$ns" || { echo "FAIL: cannot make the network namespace $ns"; exit 1; }
  in_ns ip link set lo up &&
    in_ns ip tuntap add dev "$dev" mode tun &&
    in_ns ip link set "$dev" mtu 1006 &&
    in_ns ip addr add "$peer" peer "$own" dev "$dev" &&
    in_ns ip link set "$dev" up || { echo "FAIL: cannot make the TUN device in $ns"; exit 1; }
}

# Each server leads a process group of its own, so that its children end
# with it; its output goes to $work/servers.log, or to the log named by
# `server_log`.
start_server() {
  in_ns setsid "$@" </dev/null >>"$work/${server_log:-servers.log}" 2>&1 &
  server_pids+=($!)
}
listening() { contains "$(in_ns ss -Hln "$@")" "$peer:"; }

# The program in a 90 x 30 terminal with COM1 on the TUN device; `env`
# assignments before the program's own. The line runs unpaced unless the
# test sets `line_speed=9600` (the speed the system programs, as a PC's
# serial line is).
start_program() {
  local bin=$1 dev=$2 pace=--fast-line
  shift 2
  [ "${line_speed:-}" = 9600 ] && pace=
  t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }
  t new-session -d -s "$session" -x 90 -y 30 \
    "ip netns exec '$ns' env $* LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev $pace; echo \"EXIT=\$?\"; sleep 60" ||
    { echo "FAIL: tmux session did not start"; exit 1; }
  wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
}

# TCP/IP conf from the Pelorax menu: the own address and the DNS server.
# The window's interior starts at column 5, row 8; the entries' text at
# column 17, rows 10 and 12.
set_tcpip() {
  local own=$1 dns=$2
  press F1
  wait_for '[ "$(cells 1 0 5)" = About ]' || give_up "F1 did not open the Pelorax menu"
  press Down Down Enter  # "TCP/IP conf"
  wait_for "pane_says '[TCP/IP config]'" || give_up "no TCP/IP config window"
  type_text "$own"
  press Enter Down
  type_text "$dns"
  press Enter
  if wait_for '[ "$(cells 10 17 16 | trimmed)" = "$own" ] && [ "$(cells 12 17 16 | trimmed)" = "$dns" ]'; then
    pass "the own address and the DNS server are typed into TCP/IP config"
  else
    fail "the TCP/IP config entries do not show what was typed"
  fi
  press Down Enter  # Ok
  wait_for "! pane_says '[TCP/IP config]'" || give_up "Ok did not close the TCP/IP config window"
}
