#!/usr/bin/env bash
# The real program against slirp, the SLIP emulator of dial-up shell accounts,
# driven only by keys as a user would: COM1 on a pseudo-terminal whose other
# side is slirp's terminal, in a network namespace with loopback alone, where
# nginx, OpenSMTPD and an echo server listen on 127.0.0.1 (slirp's 10.0.2.2).
# Twice: with plain SLIP, and with the system compressing its headers from the
# start (--cslip), which slirp detects and answers in kind. Each time a long
# page is read to "Done." word for word, a mail is delivered and a telnet
# session echoes lines; slirp's own counters (its statistics at exit) show
# which kinds of frames went each way.
#
# slirp 1.0.17 on a 64-bit machine ends at its first idle pass: it stores
# (u_int)-1 in a 64-bit tv_usec as "block", which then does not compare equal
# to -1, and select() refuses the timeout with EINVAL (glibc checks it before
# any system call), which slirp takes as fatal. The timeout is valid whenever
# it has TCP sockets to time, so a port redirection (a listening socket for
# its whole life) keeps it running without a change to the program.
# Usage: slirp_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: slirp_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the slirp end-to-end test needs root (a network namespace)"
  exit 77  # ctest counts it skipped
fi
if ! command -v slirp >/dev/null; then
  echo "SKIP: slirp is not installed (Debian's package slirp; scripts/setup.sh installs it)"
  exit 77
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip ss nginx socat unshare /usr/sbin/smtpd python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
pages="$here/browser/www"

export LC_ALL=C.UTF-8  # capture-pane's text is cut by characters, not bytes
ns="pelorax-slirp-$$"
socket="pelorax-slirp-$$"
session=""
what=slirp
budget=400
gateway=10.0.2.2  # slirp's name for the namespace's loopback
own=10.0.2.15     # the address slirp gives its peer
echo_port=7
page=zlib/zlib_how.html
work=$(mktemp -d "/tmp/pelorax-slirp-$$.XXXXXX")
chmod 755 "$work"  # the delivery runs as nobody
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# --- The namespace, loopback alone, and its servers ---
ip netns add "$ns" || { echo "FAIL: cannot make the network namespace $ns"; exit 1; }
in_ns ip link set lo up || { echo "FAIL: no loopback in $ns"; exit 1; }
if [ -n "$(in_ns ip -o link show | grep -v ': lo:')" ]; then
  echo "FAIL: the namespace $ns has more than its loopback"
  exit 1
fi

cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log info;
events { worker_connections 16; }
http {
  log_format slirp '\$request_uri|\$status|\$body_bytes_sent|\$request_completion';
  access_log $work/access.log slirp;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  types { text/html html; }
  server {
    listen 127.0.0.1:80;
    root $pages;
    send_timeout 120s;
  }
}
CONF
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"

# OpenSMTPD keeps its queue and its control socket in fixed places: it runs in
# a mount namespace of its own, where both are empty directories of the test.
mkdir -p "$work/Maildir" "$work/run"
chown nobody "$work/Maildir"
printf '@example.net nobody\n' >"$work/vusers"
cat >"$work/smtpd.conf" <<CONF
table vusers file:$work/vusers
listen on 127.0.0.1 port 25 hostname mx.pelorax.test
action "deliver" maildir "$work/Maildir" virtual <vusers>
match from any for domain example.net action "deliver"
CONF
chmod 600 "$work/smtpd.conf"
server_log=smtpd.log start_server unshare -m sh -c "mount -t tmpfs -o mode=0711 tmpfs /var/spool &&
  mkdir -m 711 /var/spool/smtpd && mount --bind '$work/run' /run && exec /usr/sbin/smtpd -d -f '$work/smtpd.conf'"
start_server socat "TCP-LISTEN:$echo_port,bind=127.0.0.1,reuseaddr,fork" PIPE

wait_for "[ -n \"\$(in_ns ss -Hlnt 'sport = :80')\" ] && [ -n \"\$(in_ns ss -Hlnt 'sport = :25')\" ] &&
  [ -n \"\$(in_ns ss -Hlnt 'sport = :$echo_port')\" ]" ||
  give_up "the servers in $ns did not start"
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }

# --- slirp on the program's pseudo-terminal ---
# slirp's terminal is its standard input, open both ways (it writes its frames
# there, and moves stdout, the same terminal, to /dev/null); its messages go to a log, its statistics to
# slirp_stats in its directory when it ends. HOME is its own, so that no
# .slirprc of this machine's is read. nozeros: five '0' in a page would
# otherwise end it.
slirp_pid=""
start_slirp() {
  local dir=$work/slirp-$1
  mkdir -p "$dir"
  in_ns setsid env HOME="$dir" sh -c "cd '$dir' && exec slirp -S nozeros 'redir 2323 $own:23' \
    <>'$work/com1' >&0 2>'$dir/slirp.log'" &
  slirp_pid=$!
  server_pids+=("$slirp_pid")
  wait_for "grep -qF 'SLiRP Ready' '$dir/slirp.log' 2>/dev/null" || give_up "$1: slirp did not start ($(cat "$dir/slirp.log"))"
}
# Ends slirp as a signal would and prints its VJ counters: outbound
# compressed, inbound compressed, inbound uncompressed-TCP, tossed.
stop_slirp() {
  local dir=$work/slirp-$1
  kill -TERM "$slirp_pid" 2>/dev/null
  wait_for "! kill -0 $slirp_pid 2>/dev/null" 50
  python3 - "$dir/slirp_stats" <<'PY'
import re, sys
try:
    text = open(sys.argv[1], errors="replace").read()
except FileNotFoundError:
    print("none none none none")
    sys.exit()
vj = text[text.find("VJ compression stats"):]
def num(pattern):
    m = re.search(pattern, vj)
    return m.group(1) if m else "none"
print(num(r"outbound packets \((\d+) compressed\)"), num(r"(\d+) inbound compressed"),
      num(r"(\d+) inbound uncompressed"), num(r"(\d+) inbound packets tossed"))
PY
}

# The program in session `name` (90 x 30) with COM1 on a pseudo-terminal
# linked as $work/com1, and its options after it; slirp then starts on it.
start_program() {
  local name=$1
  shift
  rm -f "$work/com1"
  t new-session -d -s "$name" -x 90 -y 30 \
    "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=pty:$work/com1 --ip=$own --dns=10.0.2.3 $*; echo \"EXIT=\$?\"; sleep 60" ||
    give_up "tmux session $name did not start"
  session=$name
  wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "$name: no desktop"
  [ -L "$work/com1" ] || give_up "$name: no link to the pseudo-terminal"
  start_slirp "$name"
}

programs_menu() {
  press F1
  wait_for 'contains "$(cells 1 0 40)" "Web browser" || [ "$(cells 1 0 5)" = About ]' || give_up "$session: F1 opened no menu"
  contains "$(cells 1 0 40)" "Web browser" || press Right
  wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "$session: no Programs menu"
}

# --- Telnet: two lines to the echo server and back ---
# The telnet window at the top left: the Host entry's text at column 2 and the
# Port entry's at column 32 of row 4, its text area rows 11 to 20 (38 wide),
# its status line row 22.
telnet_area() {
  local r
  for ((r = 11; r <= 20; r++)); do cells "$r" 1 38 | trimmed; echo; done
}
telnet_status_is() { [ "$(cells 22 1 38 | trimmed)" = "$1" ]; }
telnet_rows() { telnet_area | grep -cxF -- "$1"; }
telnet_round() {
  local mode=$1 line
  programs_menu
  press Down Down Enter  # "Telnet client"
  wait_for "pane_says '[Simple telnet]'" || { fail "$mode: no telnet window"; return; }
  press BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  type_text "$gateway"
  press Enter Down BSpace BSpace BSpace BSpace BSpace
  type_text "$echo_port"
  press Enter Down Enter  # Connect
  if ! wait_for 'telnet_status_is Connected'; then
    fail "$mode: telnet: no connection to $gateway:$echo_port through slirp"
    return
  fi
  for line in "first line via slirp ($mode)" "second: 0123456789 $mode"; do
    press Down
    type_text "$line"
    press Enter Up
    # The client's own copy once the server acknowledged it, and the echo.
    wait_for "[ \"\$(telnet_rows '$line')\" -eq 2 ]" || { fail "$mode: telnet: \"$line\" did not come back"; return; }
  done
  press Down Down Down Enter  # Disconnect
  if wait_for 'telnet_status_is "Connection closed"'; then
    pass "$mode: telnet: two lines come back from the echo server through slirp, and Disconnect closes"
  else
    fail "$mode: telnet: Disconnect did not end with \"Connection closed\""
  fi
}

# --- E-mail: the setup, a message, Send ---
# The e-mail window's status line is row 23 from column 2, 38 wide.
mail_status() { cells 23 2 38 | trimmed; }
maildir_count() { find "$work/Maildir/new" -type f 2>/dev/null | wc -l; }
mail_round() {
  local mode=$1 before subject="Through slirp ($mode)" row
  local rows=("Hello Bob," "this went over the serial line" "to slirp, and on to the server.")
  before=$(maildir_count)
  programs_menu
  press Down Enter  # "E-mail"
  wait_for "pane_says '[E-mail setup]'" || { fail "$mode: no e-mail setup"; return; }
  type_text "Ann Example <ann@example.org>"
  press Enter Down
  type_text "$gateway"
  press Enter Down Down Down Down Enter  # Ok
  wait_for "pane_says '[E-mail]' && ! pane_says '[E-mail setup]'" || { fail "$mode: Ok did not bring the e-mail window"; return; }
  type_text "bob@example.net"
  press Enter Down Down  # past Cc
  type_text "$subject"
  press Enter Down
  for row in "${rows[@]}"; do
    type_text "$row"
    press Enter
  done
  press Escape Down Enter  # Send
  if wait_for "[ \"\$(maildir_count)\" -gt $before ] && [ \"\$(mail_status)\" = 'SMTP done' ]" 600; then
    pass "$mode: e-mail: Send ends with \"SMTP done\" and the mail server delivers"
  else
    fail "$mode: e-mail: no delivery through slirp ($(mail_status))"
    return
  fi
  local message
  message=$(grep -lF "Subject: $subject" "$work"/Maildir/new/* 2>/dev/null | head -1)
  if [ -n "$message" ] && grep -qF "${rows[2]}" "$message" && grep -qF "${rows[1]}" "$message"; then
    pass "$mode: e-mail: the delivered message holds the subject and the text typed"
  else
    fail "$mode: e-mail: the delivered message lacks what was typed"
  fi
}

# --- The browser: a 30 KB page read to "Done." ---
# The page area is rows 5 to 21 from column 1, 36 wide; the status line row 23.
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
status_line() { cells 23 1 36 | trimmed; }
status_is() { [ "$(status_line)" = "$1" ]; }
page_ended() { status_is "Done." || status_is "Down shows more."; }
# page_words, shown_words and read_screen
# shellcheck source=page_words.sh
. "$here/page_words.sh"
browser_round() {
  local mode=$1 i started elapsed
  programs_menu
  press Enter  # "Web browser"
  wait_for "pane_says '[WWW]'" || { fail "$mode: no browser window"; return; }
  started=$(date +%s.%N)
  type_text "$gateway/$page"
  press Enter  # the focus goes to Stop
  wait_for page_ended 600 || { fail "$mode: browser: the page's first screen did not come ($(status_line))"; return; }
  rm -f "$work/read.txt"
  read_screen
  press Left  # Down
  for ((i = 0; i < 80 && SECONDS < budget; i++)); do
    status_is "Done." && break
    area >"$work/before.txt"
    press Enter
    wait_for "page_ended && { status_is Done. || ! area | cmp -s - '$work/before.txt'; }" 600
    read_screen
  done
  elapsed=$(awk "BEGIN { printf \"%d\", $(date +%s.%N) - $started }")
  page_words "$pages/$page" >"$work/words.want"
  shown_words <"$work/read.txt" >"$work/words.seen"
  if status_is "Done." && cmp -s "$work/words.want" "$work/words.seen"; then
    pass "$mode: browser: the page read to \"Done.\" through slirp, every word once, in order ($(wc -l <"$work/words.want") words, $elapsed s)"
  else
    fail "$mode: browser: the words shown differ from the page's ($(status_line))"
    diff "$work/words.want" "$work/words.seen" | head -20
  fi
}

# --- Both line modes ---
for mode in slip cslip; do
  flags=""
  [ "$mode" = cslip ] && flags=--cslip
  start_program "$mode" $flags
  telnet_round "$mode"
  mail_round "$mode"
  browser_round "$mode"
  press 'C-\'
  wait_for "pane_says EXIT=0" || fail "$mode: Ctrl-\\ did not end the program"
  read -r out_compressed in_compressed in_uncompressed tossed < <(stop_slirp "$mode")
  echo "$mode: slirp's VJ counters: $out_compressed compressed out, $in_compressed compressed in, $in_uncompressed uncompressed-TCP in, $tossed tossed"
  if [ "$mode" = slip ]; then
    if [ "$out_compressed" = 0 ] && [ "$in_compressed" = 0 ] && [ "$in_uncompressed" = 0 ]; then
      pass "slip: no compressed frame either way: both ends stay with plain SLIP"
    else
      fail "slip: slirp counted compressed frames on a plain SLIP line"
    fi
  else
    # The page alone is about 56 segments of 536 bytes toward the system; the
    # system's acknowledgements and its mail go the other way.
    if [[ "$out_compressed" =~ ^[0-9]+$ && "$in_compressed" =~ ^[0-9]+$ ]] &&
      [ "$out_compressed" -ge 50 ] && [ "$in_compressed" -ge 20 ] && [ "$in_uncompressed" -ge 1 ]; then
      pass "cslip: compressed frames flow both ways (slirp sent $out_compressed, took $in_compressed)"
    else
      fail "cslip: slirp's counters show no compressed frames both ways"
    fi
    [ "$tossed" = 0 ] || fail "cslip: slirp tossed $tossed compressed frames"
  fi
  t kill-session -t "$mode" 2>/dev/null
done

summary
