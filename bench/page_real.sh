#!/usr/bin/env bash
# The browser's instructions per page byte in the real program at 9600 baud,
# for the last column of bench_page_instructions' report: pelorax under
# callgrind and tmux, COM1 on a TUN device paced at 9600 baud 8N1, nginx in a
# network namespace of this script serving /usr/share/doc. Each page is
# opened as a user opens it (the address typed, Enter) and read to "Done."
# with Down, pressed as soon as each screen has come; callgrind counts from
# Enter to "Done." and dumps once per page, named as the benchmark names its
# pages ("whole:PACKAGE/PAGE"). The list of pages goes to OUT-DIR/pages.txt
# in the benchmark's form (body bytes from nginx's log), the dumps to
# OUT-DIR/cg.out.*. The real program makes the passes its clock and its
# line give it, which the benchmark's synthetic clock only approximates.
# Needs root, nginx, tmux and valgrind; the pages' packages installed.
# Usage: page_real.sh PATH-TO-PELORAX OUT-DIR [PAGE...]   (PAGE: below /usr/share/doc)
set -uo pipefail

bin=${1:?usage: page_real.sh PATH-TO-PELORAX OUT-DIR [PAGE...]}
out=${2:?usage: page_real.sh PATH-TO-PELORAX OUT-DIR [PAGE...]}
shift 2
# About 72 KB, 90 s of line at 9600 baud: pages of four sizes and kinds.
pages=("$@")
[ ${#pages[@]} -gt 0 ] || pages=(libffi8/html/The-Basics.html dnsmasq-base/setup.html
  base-passwd/users-and-groups.html zlib1g-dev/examples/zlib_how.html)
[ "$(id -u)" -eq 0 ] || { echo "page_real: needs root (a network namespace and a TUN device)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "page_real: no program at $bin" >&2; exit 1; }
for tool in tmux ip nginx valgrind callgrind_control; do
  command -v "$tool" >/dev/null || { echo "page_real: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
docs=/usr/share/doc
for page in "${pages[@]}"; do
  [ -f "$docs/$page" ] || { echo "page_real: no $docs/$page" >&2; exit 1; }
done
mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)

export LC_ALL=C.UTF-8
ns="pelorax-bench-page-$$"
socket="pelorax-bench-page-$$"
dev=pelorax0
peer=10.0.9.1 own=10.0.9.2
page_seconds=300  # a page gives up after this long
work=$(mktemp -d "/tmp/pelorax-bench-page-$$.XXXXXX")
chmod 755 "$work"
bench_name=page_real
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
trimmed() { sed 's/ *$//'; }
# The browser's window: the page area rows 5 to 21, the status line row 23,
# both 36 characters from column 1.
status_line() { cells 23 1 36 | trimmed; }
area() { screen_text | sed -n '6,22p' | cut -c2-37; }

ip netns add "$ns" || die "cannot make the network namespace $ns"
in_ns ip link set lo up && in_ns ip tuntap add dev "$dev" mode tun && in_ns ip link set "$dev" mtu 1006 &&
  in_ns ip addr add "$peer" peer "$own" dev "$dev" && in_ns ip link set "$dev" up || die "cannot make the TUN device"
in_ns sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1" 2>/dev/null

# nginx as the end-to-end test runs it, serving the documentation; the log
# has each request's path and the body bytes sent for it.
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log info;
events { worker_connections 16; }
http {
  log_format bench '\$request_uri \$status \$body_bytes_sent';
  access_log $work/access.log bench;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  types { text/html html; }
  default_type application/octet-stream;
  server {
    listen $peer:80;
    root $docs;
    send_timeout 600s;
  }
}
EOF
in_ns nginx -c "$work/nginx.conf" -e "$work/nginx-error.log" </dev/null >/dev/null 2>&1 &
server_pid=$!
wait_until "in_ns ss -Hltn sport = :80 | grep -qF '$peer:'" 50 || die "nginx did not listen: $(cat "$work/nginx-error.log")"

t -f /dev/null start-server \; set-option -g exit-empty off || die "tmux did not start"
t new-session -d -s bench -x 90 -y 30 \
  "exec ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 valgrind --tool=callgrind --instr-atstart=no \
     --callgrind-out-file='$out/cg.out' '$bin' --com1=tun:$dev" || die "tmux session did not start"
pid=$(t display-message -p -t bench '#{pane_pid}')
wait_until '[ "$(cells 0 72 7)" = Desktop ]' 900 || die "no desktop"
keys F1 Down Down Enter
wait_until "screen_text | grep -qF '[TCP/IP config]'" 100 || die "no TCP/IP config window"
typed "$own"
keys Enter Down
typed "$peer"  # as the DNS server: nothing here asks it
keys Enter Down Enter  # Ok
wait_until "! screen_text | grep -qF '[TCP/IP config]'" 100 || die "TCP/IP config did not close"
keys F1 Right
wait_until 'screen_text | sed -n 2p | grep -qF "Web browser"' 100 || die "no Programs menu"
keys Enter
wait_until "screen_text | grep -qF '[WWW]'" 100 || die "no browser window"

: >"$out/pages.txt"
first=1 on_down=0
for page in "${pages[@]}"; do
  # To the address entry: from Stop (after a new page) Go, the entry; from
  # Down one more. What it held goes, the address is typed.
  [ "$first" -eq 1 ] || keys Down Down
  [ "$on_down" -eq 1 ] && keys Down
  first=0 on_down=0
  backs=()
  for ((i = 0; i < 101; i++)); do backs+=(BSpace); done
  t send-keys -t bench "${backs[@]}"
  sleep 0.5
  typed "$peer/$page"
  callgrind_control -i on "$pid" >/dev/null 2>&1 || die "callgrind_control could not reach the program"
  started=$SECONDS
  keys Enter
  # The last page's "Done." goes first, then this page comes.
  wait_until '[ "$(status_line)" != Done. ]' 100 || die "$page: Enter did not open it"
  wait_until '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = Done. ]' $((page_seconds * 10)) ||
    die "$page: the first screen did not come"
  downs=0
  while [ "$(status_line)" = "Down shows more." ] && ((SECONDS - started < page_seconds)); do
    before=$(area)
    if [ "$on_down" -eq 0 ]; then keys Left Enter; else keys Enter; fi  # Left: from Stop onto Down
    on_down=1
    downs=$((downs + 1))
    # The next screen may come at once from what was kept: the area changes
    # while the status still says so.
    wait_until '[ "$(status_line)" != "Down shows more." ] || [ "$(area)" != "$before" ]' 600 ||
      die "$page: Down did nothing"
    wait_until '[ "$(status_line)" = "Down shows more." ] || [ "$(status_line)" = Done. ]' 1200 ||
      die "$page: the next screen did not come"
  done
  status=$(status_line)
  callgrind_control -d "whole:$page" "$pid" >/dev/null 2>&1
  callgrind_control -i off "$pid" >/dev/null 2>&1
  [ "$status" = Done. ] || die "$page: ended with \"$status\""
  received=$(awk -v p="/$page" '$1 == p && ($2 == 200 || $2 == 206) { n += $3 } END { print n + 0 }' "$work/access.log")
  echo "page whole:$page $received $(stat -c %s "$docs/$page") \"$status\" $downs" >>"$out/pages.txt"
  echo "  $page: $received bytes in $((SECONDS - started)) s, $downs Downs" >&2
done
keys 'C-\'
wait_until "[ ! -e /proc/$pid ] || grep -q '^State:.*Z' /proc/$pid/status" 600 || die "Ctrl-\\ did not end the program"
