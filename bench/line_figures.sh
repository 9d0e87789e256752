#!/usr/bin/env bash
# The serial line's figures, from the real program as a user runs it: pelorax
# under tmux, COM1 on a TUN device in a network namespace of its own (root
# only), the own address typed into TCP/IP config. At 9600 baud and then with
# --fast-line it prints
#   - the ping round trip (ping -c 20 -s 56) beside the line's physical minimum;
#   - the goodput of a text file that socat sends to the telnet client, timed
#     at the client (its status row, "Connected" to "Connection closed"),
#     beside the line's bound (bench_bulk_transfer --bound, from the same
#     build directory);
#   - the host CPU while the desktop is idle and while it receives at 9600 baud;
#   - at 9600 baud, the next ping's round trip after a 5-second ping flood;
#   - under callgrind, the instructions per byte received at 9600 baud: the
#     system's own code, the machine layer (src/pc) and the host side (src/host
#     and the libraries), each on its own line. Needs the program built with -g.
# CPU figures come from /proc and are noisy on a shared machine.
# Usage: line_figures.sh PATH-TO-PELORAX [quick|count]   (quick: no callgrind
# run; count: the callgrind run alone)
set -uo pipefail

bin=${1:?usage: line_figures.sh PATH-TO-PELORAX [quick|count]}
mode=${2:-full}
[ "$(id -u)" -eq 0 ] || { echo "line_figures: needs root (a network namespace and a TUN device)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "line_figures: no program at $bin" >&2; exit 1; }
bound_bin=$(dirname "$bin")/bench_bulk_transfer
[ -x "$bound_bin" ] || { echo "line_figures: no $bound_bin (it states the line's bound)" >&2; exit 1; }
for tool in tmux ip socat ping; do
  command -v "$tool" >/dev/null || { echo "line_figures: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done

export LC_ALL=C.UTF-8
ns="pelorax-bench-line-$$"
socket="pelorax-bench-line-$$"
dev=pelorax0
peer=10.0.9.1  # the namespace's end of the line
own=10.0.9.2   # the system's address
port=9000
slow_bytes=16384    # about 20 s at 9600 baud
fast_bytes=16777216 # a few seconds, long beside the 17 ms grain of the screen
counted_bytes=8192  # under callgrind
work=$(mktemp -d "/tmp/pelorax-bench-line-$$.XXXXXX")
bench_name=line_figures
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

# utime + stime of the program, in clock ticks.
cpu_ticks() {
  local stat fields
  stat=$(cat "/proc/$pid/stat") || return 1
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}
tx_bytes() { in_ns cat "/sys/class/net/$dev/statistics/tx_bytes"; }
tx_packets() { in_ns cat "/sys/class/net/$dev/statistics/tx_packets"; }
now() { date +%s.%N; }

ip netns add "$ns" || die "cannot make the network namespace $ns"
in_ns ip link set lo up && in_ns ip tuntap add dev "$dev" mode tun && in_ns ip link set "$dev" mtu 1006 &&
  in_ns ip addr add "$peer" peer "$own" dev "$dev" && in_ns ip link set "$dev" up || die "cannot make the TUN device"
# Nothing but the benchmark's own traffic on the line (its byte counter times the transfers).
in_ns sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1" 2>/dev/null
t -f /dev/null start-server \; set-option -g exit-empty off || die "tmux did not start"
line='The quick brown fox jumps over the lazy dog, 0123456789.'
yes "$line" | head -c "$fast_bytes" >"$work/fast.txt"
head -c "$slow_bytes" "$work/fast.txt" >"$work/slow.txt"
head -c "$counted_bytes" "$work/fast.txt" >"$work/counted.txt"

# Starts the program (with `wrapper` in front, if any) and types the own
# address into TCP/IP config.
start() {
  local flags=$1 wrapper=${2:-}
  t new-session -d -s bench -x 90 -y 30 \
    "exec ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 $wrapper '$bin' --com1=tun:$dev $flags" ||
    die "tmux session did not start"
  pid=$(t display-message -p -t bench '#{pane_pid}')
  wait_until '[ "$(cells 0 72 7)" = Desktop ]' 600 || die "no desktop"
  keys F1 Down Down Enter
  wait_until "screen_text | grep -qF '[TCP/IP config]'" 100 || die "no TCP/IP config window"
  typed "$own"
  keys Enter Down
  typed "$peer"  # as the DNS server: nothing here asks it
  keys Enter Down Enter  # Ok
  wait_until "! screen_text | grep -qF '[TCP/IP config]'" 100 || die "TCP/IP config did not close"
}
ended() { [ ! -e "/proc/$pid" ] || grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; }
stop() {
  keys 'C-\'
  wait_until "ended" 600 || die "Ctrl-\\ did not end the program"
  t kill-session -t bench 2>/dev/null
}

ping_figures() {
  local label=$1 rtt
  rtt=$(in_ns ping -n -q -c 20 -i 0.25 -s 56 -W 2 "$own" | sed -n 's|^rtt min/avg/max/mdev = \([^ ]*\) ms$|\1|p')
  [ -n "$rtt" ] || { echo "  ping ($label): no answer"; return; }
  IFS=/ read -r min avg max _ <<<"$rtt"
  printf '  ping -s 56, round trip (%s): min %s / avg %s / max %s ms\n' "$label" "$min" "$avg" "$max"
}

# The telnet client's status row, as fast as tmux answers (a few ms a look;
# the program draws the screen at most 60 times a second, so both ends have a
# grain of about 17 ms): `connected` the time it first says "Connected",
# `closed` the time it says "Connection closed". False after `seconds`.
app_times() {
  local seconds=$1 row end
  connected= closed=
  end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    row=$(t capture-pane -p -t bench -S 22 -E 22 2>/dev/null)
    row=${row:1:17}
    row=${row%"${row##*[! ]}"}  # trailing spaces cut
    if [ -z "$connected" ] && [ "${row%% *}" = Connected ]; then connected=$EPOCHREALTIME; fi
    if [ "$row" = "Connection closed" ]; then
      closed=$EPOCHREALTIME
      return 0
    fi
  done
  return 1
}

# The telnet client connects to socat, which sends `file` and closes; prints
# the goodput at the application, the telnet client: the file's bytes over
# the time from "Connected" to "Connection closed" on its status row (socat
# closes as soon as the file is out, so its FIN comes with the last data or
# right after it), and the program's CPU meanwhile.
receive() {
  local label=$1 file=$2 bytes t0 c0 c1 b0 b1 p0 p1 hz connected closed
  bytes=$(stat -c %s "$file")
  in_ns socat -u "OPEN:$file" "TCP-LISTEN:$port,bind=$peer,reuseaddr" </dev/null >/dev/null 2>&1 &
  server_pid=$!
  wait_until "in_ns ss -Hltn sport = :$port | grep -qF '$peer:'" 50 || die "socat did not listen"
  if ! screen_text | grep -qF '[Simple telnet]'; then
    keys F1 Right Down Down Enter
    wait_until "screen_text | grep -qF '[Simple telnet]'" 100 || die "no telnet window"
    typed "$peer"
    keys Enter Down BSpace BSpace BSpace BSpace BSpace
    typed "$port"
    keys Enter Down
  fi
  [ -n "${3:-}" ] && callgrind_control -i on "$pid" >/dev/null 2>&1
  c0=$(cpu_ticks) b0=$(tx_bytes) p0=$(tx_packets) t0=$EPOCHREALTIME
  t send-keys -t bench Enter  # Connect
  app_times 300 || die "the transfer did not end"
  c1=$(cpu_ticks) b1=$(tx_bytes) p1=$(tx_packets)
  [ -n "${3:-}" ] && callgrind_control -i off "$pid" >/dev/null 2>&1
  wait "$server_pid" 2>/dev/null
  server_pid=
  line_bytes=$((b1 - b0 + 2 * (p1 - p0)))  # every packet a frame: two ENDs
  hz=$(getconf CLK_TCK)
  awk -v n="$bytes" -v k="$t0" -v w="${connected:-}" -v x="$closed" -v c=$((c1 - c0)) -v hz="$hz" \
    -v l="$line_bytes" -v what="$label" -v bound="$bound" 'BEGIN {
    if (w != "" && x > w) {
      printf "  receiving %d bytes (%s): %.3f s at the telnet client, goodput %.0f bytes/s", n, what, x - w, n / (x - w)
      if (what ~ /^9600/) printf " (%.3f of the bound)", n / (x - w) / bound
      printf "\n"
    } else printf "  receiving %d bytes (%s): \"Connected\" was not seen before the end\n", n, what
    printf "    Connect to \"Connection closed\": %.2f s; CPU %.2f%% of a core, %.1f us per line byte\n",
      x - k, 100 * c / hz / (x - k), 1e6 * c / hz / l
  }'
}

idle_cpu() {
  local c0 c1 hz seconds=20
  sleep 3
  c0=$(cpu_ticks)
  sleep "$seconds"
  c1=$(cpu_ticks)
  hz=$(getconf CLK_TCK)
  awk -v c=$((c1 - c0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "  idle desktop: CPU %.2f%% of a core (%d ticks of 1/%d s in %d s)\n", 100 * c / hz / s, c, hz, s }'
}

# Pings every 0.2 s after the flood until one is answered: how long after the
# flood that was, and its round trip. (Pings that find the line's queue full
# are dropped, as the flood's were.)
flood() {
  local end answer
  in_ns ping -n -q -f -s 200 -w 5 "$own" >/dev/null 2>&1
  end=$(now)
  answer=$(in_ns ping -n -c 1 -i 0.2 -w 90 -W 90 "$own" 2>/dev/null | sed -n 's|.*icmp_seq=\([0-9]*\).*time=\([0-9.]*\) ms.*|\1 \2|p')
  if [ -z "$answer" ]; then
    echo "  after a 5 s flood (ping -f -s 200): no ping answered within 90 s"
    return
  fi
  read -r seq rtt <<<"$answer"
  awk -v s="$seq" -v r="$rtt" -v e="$end" -v n="$(now)" 'BEGIN {
    printf "  after a 5 s flood (ping -f -s 200): ping %d answered, %.2f s after the flood, round trip %s ms\n", s, n - e, r
  }'
}

echo "serial line figures of $bin"
echo "  physical minimum of a ping -s 56 at 9600 baud 8N1: 2 x 86 bytes at 960 a second = 179.2 ms"
bound_text=$("$bound_bin" --bound) || die "$bound_bin --bound failed"
bound=${bound_text%% *}
echo "  the line's goodput bound at 9600 baud: $bound_text"
if [ "$mode" != count ]; then
  echo "9600 baud:"
  start ""
  idle_cpu
  ping_figures "9600 baud"
  receive "9600 baud" "$work/slow.txt"
  flood
  stop
  echo "--fast-line:"
  start --fast-line
  ping_figures "fast line"
  receive "fast line" "$work/fast.txt"
  stop
fi

[ "$mode" = quick ] && exit 0
command -v valgrind >/dev/null || { echo "  (no valgrind: no instruction counts)"; exit 0; }
echo "instructions per byte received at 9600 baud (callgrind):"
# Counted only while the file is received: instrumentation goes on and off
# around it, and the count is written when the program ends.
start "" "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=$work/callgrind.out"
receive "9600 baud, under callgrind" "$work/counted.txt" counted
stop
dump=$work/callgrind.out
[ -s "$dump" ] || die "callgrind wrote no counts"
[ -n "${PELORAX_KEEP_CALLGRIND:-}" ] && cp "$dump" "$PELORAX_KEEP_CALLGRIND"
# Per source file; the system is everything under this tree's src/ but src/pc
# and src/host, known by the tree's own path (a checkout may itself lie below
# a folder named src) or by a path relative to the tree.
callgrind_annotate --inclusive=no --threshold=100 "$dump" 2>/dev/null | awk -v bytes="$line_bytes" -v src="$root/src/" '
  /^ *[0-9,]+ *\([ 0-9.]+%\) +[^ ]+:/ {
    count = $1; gsub(",", "", count)
    file = $0; sub(/^ *[0-9,]+ *\([ 0-9.]+%\) +/, "", file); sub(/:.*/, "", file)
    if (index(file, src) == 1) file = substr(file, length(src) + 1)
    else if (index(file, "src/") == 1) file = substr(file, 5)
    else file = ""
    if (file == "" || index(file, "host/") == 1) host += count
    else if (index(file, "pc/") == 1) machine += count
    else own += count
  }
  END {
    printf "  line bytes received:  %d\n", bytes
    printf "  system code:          %.0f instructions a byte\n", own / bytes
    printf "  machine layer:        %.0f instructions a byte\n", machine / bytes
    printf "  host side:            %.0f instructions a byte\n", host / bytes
  }'
