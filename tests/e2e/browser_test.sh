#!/usr/bin/env bash
# The web browser of the real program against real web servers, driven only
# by keys as a user would. pelorax runs under tmux three times:
#  - COM1 on a TUN device at full speed, in a network namespace where nginx
#    serves real pages (tests/e2e/browser/www) with redirects, a second host
#    name, a second port and a form echo, and dnsmasq knows the names;
#  - COM1 on a second TUN device at 9600 baud, for Stop during a large page;
#  - the default user-mode line at 9600 baud, in a namespace with loopback
#    alone, reaching Python's http.server on its loopback as 10.0.2.2.
# Pages, links, Back, Down, Stop, redirects, forms, kinds of content and the
# About dialog's link are checked on the screen (tmux capture-pane); the
# servers' logs only add to it.
# With `read` after the program, only the reading of long pages and the
# bodies' framing run, on the fast line: pages read a screen at a time from
# a patient nginx after the reader held the window for minutes and from an
# impatient one (send_timeout 10 s) that closed meanwhile, and chunked,
# kept-alive, coded and empty answers from an HTTP/1.1 server.
# Usage: browser_test.sh PATH-TO-PELORAX [read] (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: browser_test.sh PATH-TO-PELORAX [read]}
part=${2:-pages}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the browser end-to-end test needs root (network namespaces and TUN devices)"
  exit 77  # ctest counts it skipped
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip ss nginx dnsmasq python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
pages="$here/browser/www"

export LC_ALL=C.UTF-8  # capture-pane's text is cut by characters, not bytes
ns="pelorax-brw-$$"          # the TUN lines, nginx and dnsmasq
user_ns="pelorax-brw-user-$$"  # loopback alone, for the user-mode line
socket="pelorax-brw-$$"
fast_dev=brw0 slow_dev=brw1
peer=10.0.9.1 own=10.0.9.2            # the fast line's ends; nginx and dnsmasq listen on $peer
slow_peer=10.0.8.1 slow_own=10.0.8.2  # the 9600-baud line's
user_gateway=10.0.2.2
user_port=8000
http11_port=8001
hold=${PELORAX_HOLD_SECONDS:-140}  # how long the patient reader holds the window
work=$(mktemp -d /tmp/pelorax-brw-$$.XXXXXX)
chmod 755 "$work"
session=""  # the tmux session the helpers act on
what=browser
budget=150
[ "$part" = read ] && budget=$((hold + 120))
namespaces=("$ns" "$user_ns")
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# The browser's window stands at the top left, its frame from row 1: its
# interior starts at column 1, row 2. Back, Down, Stop and Go are on row 2,
# the address entry's text starts at column 2 of row 3 and shows 34
# characters; the page area is rows 5 to 21, 36 characters wide, and the
# status line is row 23.
area_top=5 area_rows=17 status_row=23
area() {
  local r
  for ((r = area_top; r < area_top + area_rows; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
status_line() { cells "$status_row" 1 36 | trimmed; }
status_is() { [ "$(status_line)" = "$1" ]; }
address_shown() { cells 3 2 34 | trimmed; }
area_says() { contains "$(area)" "$1"; }
# The page has finished arriving, whole or up to a full page area.
page_ended() { status_is "Done." || status_is "Down shows more."; }

# `count` Backspaces at once (the program queues every key it is sent).
backspaces() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(BSpace); done
  t send-keys -t "$session" "${keys[@]}"
  sleep 0.1
}

# Starts the program in session `name` (90 x 30), in namespace `netns`, with
# the program's options after it, and waits for the desktop.
start_session() {
  local name=$1 netns=$2
  shift 2
  t new-session -d -s "$name" -x 90 -y 30 \
    "ip netns exec '$netns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' $*; echo \"EXIT=\$?\"; sleep 120" ||
    give_up "tmux session $name did not start"
  session=$name
  wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "$name: no desktop"
}

# TCP/IP conf: the own address and the DNS server, typed into their entries.
configure() {
  local address=$1 dns=$2
  press F1
  wait_for '[ "$(cells 1 0 5)" = About ]' || give_up "$session: F1 did not open the Pelorax menu"
  press Down Down Enter
  wait_for "pane_says '[TCP/IP config]'" || give_up "$session: no TCP/IP config window"
  type_text "$address"
  press Enter Down
  type_text "$dns"
  press Enter Down Enter  # Ok
  wait_for "! pane_says '[TCP/IP config]'" || give_up "$session: Ok did not close the TCP/IP config window"
}

# The browser from the Programs menu; the focus is then on the address entry.
open_browser() {
  press F1 Right  # F1 opens the menu used last, the Pelorax menu
  wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "$session: no Programs menu"
  press Enter  # "Web browser", the first item
  wait_for "pane_says '[WWW]'" || give_up "$session: no browser window"
}

# With the focus on the address entry: the address typed in its place, then
# Enter, which opens it. The focus is then on Stop.
go_to() {
  backspaces 101  # whatever it held: typing starts at its end
  type_text "$1"
  press Enter
}
# Moves the focus on from where it is onto the first page link whose
# address, as the status line shows it, contains `part`: at most 24 steps.
# The status line shows a link's address when the focus reaches it.
focus_link() {
  local part=$1 i
  for ((i = 0; i < 24; i++)); do
    press Down
    contains "$(status_line)" "$part" && return 0
  done
  return 1
}

# The text of the browser window that shows as focused (black on white), as
# "row:text" for each row that holds some: "2:[Stop]", or the address entry
# with its brackets on row 3.
focused() {
  t capture-pane -p -e -t "$session" 2>/dev/null | python3 -c '
import re, sys
for y, line in enumerate(sys.stdin.read().split("\n")[1:25]):
    fg = bg = None
    x, out = 0, ""
    for m in re.finditer(r"\x1b\[([0-9;]*)m|([^\x1b])", line):
        if m.group(2) is None:
            codes = [int(c) for c in m.group(1).split(";") if c] or [0]
            for c in codes:
                if c == 0: fg = bg = None
                elif 30 <= c <= 39 or 90 <= c <= 97: fg = c
                elif 40 <= c <= 49 or 100 <= c <= 107: bg = c
            continue
        if x <= 37 and fg == 30 and bg == 47: out += m.group(2)
        x += 1
    if out.strip(): print("%d:%s" % (y + 1, out))
'
}
# Moves the focus with `key` (Down unless given) until `text` is focused: at
# most 40 steps.
focus_on() {
  local i
  for ((i = 0; i < 40; i++)); do
    [[ "$(focused)" == *:"$1" ]] && return 0
    press "${2:-Down}"
  done
  return 1
}
entry_focused() { [[ "$(focused)" == "3:│"* ]]; }
to_entry() {
  local i
  for ((i = 0; i < 40; i++)); do
    entry_focused && return 0
    press Down
  done
  return 1
}

# Where the address entry shows `address` (its first 34 characters).
shows_address() { [ "$(address_shown)" = "${1:0:34}" ]; }

# nginx's log of requests, one a line: request URI|Host|status|body bytes|all bytes|completion.
requests() { cat "$work/access.log" 2>/dev/null; }
requested() { requests | grep -cF -- "$1"; }

# page_words, shown_words and read_screen
# shellcheck source=page_words.sh
. "$here/page_words.sh"

# --- The namespaces and their servers ---
ip netns add "$ns" || { echo "FAIL: cannot make the network namespace $ns"; exit 1; }
ip netns add "$user_ns" || { echo "FAIL: cannot make the network namespace $user_ns"; exit 1; }
ip netns exec "$user_ns" ip link set lo up || { echo "FAIL: no loopback in $user_ns"; exit 1; }
in_ns ip link set lo up || { echo "FAIL: no loopback in $ns"; exit 1; }
for line in "$fast_dev $peer $own" "$slow_dev $slow_peer $slow_own"; do
  read -r dev a b <<<"$line"
  in_ns ip tuntap add dev "$dev" mode tun &&
    in_ns ip link set "$dev" mtu 1006 &&
    in_ns ip addr add "$a" peer "$b" dev "$dev" &&
    in_ns ip link set "$dev" up || { echo "FAIL: cannot make the TUN device $dev in $ns"; exit 1; }
done

# Each server leads a process group of its own, so that its children end with it.
# A server in namespace `netns`, logging to $work/`log`.
start_server_in() {
  local netns=$1 log=$2
  shift 2
  ip netns exec "$netns" setsid "$@" </dev/null >>"$work/$log" 2>&1 &
  server_pids+=($!)
}
sed -e "s|@WORK@|$work|g" -e "s|@WWW@|$pages|g" -e "s|@PEER@|$peer|g" "$here/browser/nginx.conf" >"$work/nginx.conf"
mkdir -p "$work/body"
start_server_in "$ns" servers.log nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
start_server_in "$ns" servers.log dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --bind-interfaces --listen-address="$peer" --port=53 \
  --address=/www.brw.test/$peer --address=/other.brw.test/$peer --address=/brw.test/ \
  --address=/pelorax.example.org/$peer \
  --pid-file="$work/dnsmasq.pid" --log-queries --log-facility="$work/dnsmasq.log"
# Python's server answers with HTTP/1.0 and closes: a second kind of server.
start_server_in "$user_ns" http.server.log python3 -m http.server "$user_port" --bind 127.0.0.1 --directory "$pages"
# And an HTTP/1.1 one that frames its bodies as such servers do.
start_server_in "$ns" http11.log python3 "$here/browser/http11_server.py" "$http11_port" "$peer"

# nginx listens on every address of the namespace, so any listener will do.
serving() { [ -n "$(in_ns ss -Hln "$@")" ]; }
wait_for "serving -t sport = :80 && serving -t sport = :8080 && serving -t sport = :$http11_port && serving -u sport = :53" ||
  { cat "$work/servers.log" "$work/nginx-error.log" 2>/dev/null; echo "FAIL: the servers in $ns did not start"; exit 1; }
wait_for "[ -n \"\$(ip netns exec '$user_ns' ss -Hlnt sport = :$user_port)\" ]" ||
  { cat "$work/http.server.log"; echo "FAIL: http.server in $user_ns did not start"; exit 1; }

t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }

# Reads the page shown to its end with Down (the focus on Down), each screen
# appended to $work/read.txt; true when it ends with "Done.".
read_to_end() {
  local i
  for ((i = 0; i < 60 && SECONDS < budget; i++)); do
    status_is "Done." && return 0
    area >"$work/before.txt"
    press Enter
    wait_for "page_ended && { status_is Done. || ! area | cmp -s - '$work/before.txt'; }"
    read_screen
  done
  status_is "Done."
}
# The page at `address` (the file `file` of the pages) read a screen at a
# time after the reader waited `seconds` on its first screen: every word
# shown, in order, once.
read_after_a_wait() {
  local what=$1 address=$2 file=$3 seconds=$4
  to_entry
  go_to "$address"
  if ! wait_for "status_is 'Down shows more.'"; then
    fail "$what: the first screen did not wait for the reader ($(status_line))"
    return
  fi
  rm -f "$work/read.txt"
  read_screen
  sleep "$seconds"
  focus_on "[Down]" Left || fail "$what: no way to the Down button"
  read_to_end
  page_words "$pages/$file" >"$work/words.want"
  shown_words <"$work/read.txt" >"$work/words.seen"
  if status_is "Done." && cmp -s "$work/words.want" "$work/words.seen"; then
    pass "$what: read to \"Done.\" after $seconds s on the first screen, every word once, in order ($(wc -l <"$work/words.want") words)"
  else
    fail "$what: the words shown differ from the page's ($(status_line))"
    diff "$work/words.want" "$work/words.seen" | head -20
  fi
}

if [ "$part" = read ]; then
  start_session fast "$ns" "--com1=tun:$fast_dev" --fast-line
  configure "$own" "$peer"
  open_browser

  # --- Bodies framed as HTTP/1.1 servers frame them ---
  http11="http://$peer:$http11_port"
  go_to "$http11/chunked"
  if wait_for "status_is Done. && area_says 'the last line of the framed page'" && area_says "word60" &&
    ! area_says "piece=" && ! area_says "Trailer"; then
    pass "a chunked body in odd pieces, with extensions and a trailer, shows as the page alone"
  else
    fail "the chunked page did not show as written"
  fi
  to_entry
  started=$SECONDS
  go_to "$http11/keepalive"
  if wait_for "status_is Done. && area_says 'the last line of the framed page'" 10; then
    pass "a body with a Content-Length on a kept connection is \"Done.\" at its last byte ($((SECONDS - started)) s)"
  else
    fail "the kept-alive page did not end at its Content-Length ($(status_line))"
  fi
  if wait_for "[ -z \"\$(in_ns ss -Htn state established '( sport = :$http11_port )')\" ]" 10 &&
    ! grep -qE "ConnectionResetError|Errno 104" "$work/http11.log"; then
    pass "the browser then closes the kept connection with a FIN, not a reset"
  else
    fail "the kept connection was not closed cleanly"
    tail -5 "$work/http11.log"
  fi
  to_entry
  go_to "$http11/gzip"
  if wait_for "status_is 'Not a text page.'" && area_says 'the last line of the framed page'; then
    pass "a gzip-coded body is not laid out: \"Not a text page.\", the page before stays"
  else
    fail "the gzip body: $(status_line)"
  fi
  grep -qF "GET /gzip" "$work/http11.log" || fail "the HTTP/1.1 server did not log the request for /gzip"
  to_entry
  go_to "$http11/empty"
  if wait_for "status_is 'No content.'" && area_says 'the last line of the framed page'; then
    pass "a 204 keeps the page shown: \"No content.\""
  else
    fail "the 204 answer: $(status_line)"
  fi

  # --- Long pages a screen at a time ---
  read_after_a_wait "past the server's patience (send_timeout 10 s)" "http://$peer:8080/port/Primitive-Types.html" \
    libffi/Primitive-Types.html 14
  if requests | grep -E "^/port/Primitive-Types.html\|$peer:8080\|206\|.*\|bytes=[0-9]+-$" >/dev/null; then
    pass "Down after the server closed asks for the rest only: $(requests | grep -cF "/port/Primitive-Types.html|") requests, the later ones with a Range answered 206"
  else
    fail "no Range request answered 206 for the page the impatient server closed"
    requests | grep -F "/port/Primitive-Types.html" | head -5
  fi
  read_after_a_wait "held for minutes by a patient server" "http://$peer/libffi/The-Closure-API.html" libffi/The-Closure-API.html "$hold"
  # The receive window was held closed meanwhile, Linux probing it: the one
  # transfer went on where it paused.
  if [ "$(requests | grep -cF "/libffi/The-Closure-API.html|")" -eq 1 ] &&
    requests | grep -qE "^/libffi/The-Closure-API.html\|$peer\|200\|8816\|.*\|OK\|-$"; then
    pass "the page held $hold s came in one transfer, whole"
  else
    fail "the held page took more than its one transfer"
    requests | grep -F "/libffi/The-Closure-API.html|"
  fi
  t send-keys -t "$session" 'C-\'
  wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program on the fast line"
  echo "browser reading run took $SECONDS s"
  summary
fi

# ======================= The fast line, over TUN =======================
start_session fast "$ns" "--com1=tun:$fast_dev" --fast-line
configure "$own" "$peer"
open_browser
if shows_address "" && status_is ""; then
  pass "the browser opens from the Programs menu with an empty address and status"
else
  fail "the browser's window does not start empty"
fi

# --- A real page from nginx ---
go_to "$peer/libffi/index.html"
if wait_for "page_ended && shows_address 'http://$peer/libffi/index.html' && area_says 'libffi: the portable foreign' &&
  area_says 'Next: What is libffi?'"; then
  pass "Go opens a real page from nginx: the address gets its scheme, the page its text"
else
  fail "the libffi manual's first page did not show"
fi
if ! area_says "Top (libffi" && ! area_says "copiable" && ! area_says "Created by"; then
  pass "title, style sheet and comments are not shown"
else
  fail "the head of the page shows"
fi
[ "$(requested "/libffi/index.html|$peer|200")" -eq 1 ] || fail "nginx did not log one request for the page with its Host"

# --- The whole page, read to its end with Down ---
rm -f "$work/read.txt"
read_screen
focus_on "[Down]" Left || fail "no way to the Down button"
read_to_end
page_words "$pages/libffi/index.html" >"$work/words.want"
shown_words <"$work/read.txt" >"$work/words.seen"
if status_is "Done." && cmp -s "$work/words.want" "$work/words.seen"; then
  pass "Down continues the page until \"Done.\": every word of it was shown, in order, once ($(wc -l <"$work/words.want") words)"
else
  fail "reading the page with Down: the words shown differ from the page's ($(status_line))"
  diff "$work/words.want" "$work/words.seen" | head -20
fi
if grep -qF "2008-2019" "$work/read.txt" && grep -qF '"AS IS"' "$work/read.txt"; then
  pass "character references show as their characters (an en dash as '-', curly quotes as '\"')"
else
  fail "the references &ndash; and &ldquo;&rdquo; did not show as - and \""
fi

# --- A chain of links, and Back ---
to_entry
go_to "http://$peer/libffi/index.html"
# The page shown, asked for again, is asked for only if it changed: nginx's
# 304 brings back the screen left, its end, and Home goes to its top.
if wait_for "status_is 'Page unchanged. Done.'" && [ "$(requested "/libffi/index.html|$peer|304")" -eq 1 ]; then
  pass "Go to the page shown is answered 304 and shows the screen left"
else
  fail "Go to the page shown did not come back unchanged ($(status_line))"
fi
press Home
wait_for "page_ended && area_says 'libffi: the portable foreign'"
if focus_link "Introduction.html"; then
  pass "the focus on a link shows its address in the status line"
else
  fail "no link to Introduction.html on the first page"
fi
press Enter
if wait_for "page_ended && shows_address 'http://$peer/libffi/Introduction.html' && area_says 'What is libffi?'"; then
  pass "Enter on a link opens the page it names, resolved against the page's address"
else
  fail "the link to Introduction.html did not open it"
fi
if focus_link "Using-libffi.html" && press Enter &&
  wait_for "page_ended && shows_address 'http://$peer/libffi/Using-libffi.html' && area_says 'Using libffi'"; then
  pass "a second link in the chain opens the next page"
else
  fail "the link to Using-libffi.html did not open it"
fi
focus_on "[Back]" Up && press Enter
if wait_for "page_ended && shows_address 'http://$peer/libffi/Introduction.html' && area_says 'What is libffi?'"; then
  pass "Back returns to the page before"
else
  fail "Back did not return to Introduction.html"
fi
focus_on "[Back]" Up && press Enter
if wait_for "page_ended && shows_address 'http://$peer/libffi/index.html' && area_says 'libffi: the portable foreign'"; then
  pass "Back again returns to the first page"
else
  fail "the second Back did not return to index.html"
fi
to_entry

# --- Redirects; each case starts and ends on the address entry ---
redirect_case() {
  local what=$1 from=$2 to=$3 text=$4
  go_to "$from"
  if wait_for "page_ended && shows_address '$to' && area_says '$text'"; then
    pass "$what: $from leads to $to"
  else
    fail "$what: $from did not lead to $to"
  fi
  to_entry
}
redirect_case "301 with a relative Location" "http://$peer/libffi/moved" "http://$peer/libffi/Introduction.html" "What is libffi?"
redirect_case "302 with an absolute path" "http://$peer/found" "http://$peer/libffi/Using-libffi.html" "Using libffi"
redirect_case "302 to another host name" "http://www.brw.test/elsewhere" "http://other.brw.test/who" "Host header: other.brw.test"
if grep -qF "query[A] www.brw.test" "$work/dnsmasq.log" && grep -qF "query[A] other.brw.test" "$work/dnsmasq.log"; then
  pass "both host names were asked of the name server"
else
  fail "the name server was not asked for both names"
fi
redirect_case "301 to an explicit port" "http://$peer/to-port" "http://$peer:8080/port/Memory-Usage.html" "Memory Usage"
if [ "$(requested "/port/Memory-Usage.html|$peer:8080|200")" -eq 1 ]; then
  pass "the request to port 8080 names the port in its Host header"
else
  fail "no request to port 8080 with Host $peer:8080"
fi
if focus_link "Missing-Features.html" && press Enter &&
  wait_for "page_ended && shows_address 'http://$peer:8080/port/Missing-Features.html' && area_says 'Missing Features'"; then
  pass "a link on a page from port 8080 keeps the port"
else
  fail "the link on the port-8080 page lost its port"
fi
to_entry
go_to "http://$peer/loop"
if wait_for "status_is 'Too many redirects.'" && [ "$(requested "/loop|$peer|302")" -eq 9 ]; then
  pass "a redirect loop ends with \"Too many redirects.\" after 8 redirects"
else
  fail "the redirect loop: $(requested "/loop|") requests, status \"$(status_line)\""
fi
to_entry

# --- Kinds of content, schemes and unknown hosts; from the entry to the entry ---
status_case() {
  local what=$1 address=$2 status=$3
  go_to "$address"
  if wait_for "status_is '$status'"; then
    pass "$what: \"$status\""
  else
    fail "$what: the status line is not \"$status\""
  fi
  to_entry
}
status_case "a binary body is not laid out" "http://$peer/data.bin" "Not a text page."
status_case "another scheme opens nothing" "mailto:someone@brw.test" "Only http(s):// pages can be opened."
status_case "a name the name server does not know" "http://nowhere.brw.test/" "Host not found."

# --- A form, its query echoed by nginx ---
go_to "http://$peer/form.html"
wait_for "page_ended && area_says 'Words:'" || fail "the form page did not show"
to_entry
press Down  # the form's text entry, the page's first widget
type_text "a b&c=%é"
press Enter
focus_on "[Find]" && press Enter  # submit
query="h=x+y&q=a+b%26c%3D%25%C3%A9&go=Find"
if wait_for "page_ended && area | grep -xF -- '$query' >/dev/null && shows_address 'http://$peer/echo?$query'"; then
  pass "the form's query comes back byte for byte: $query"
else
  fail "the form's query is not $query"
  requests | grep -F "/echo" | tail -2
fi
[ "$(requested "/echo?$query|$peer|200")" -eq 1 ] || fail "nginx did not get /echo?$query"

# --- The About dialog's link, while the browser runs ---
press F1 Left Enter  # F1 opens the menu used last, Programs; Left the Pelorax menu; About
if wait_for "pane_says 'The Pelorax Desktop OS'"; then
  press Up Enter  # from Close onto the link, and follow it
  if wait_for "page_ended && shows_address 'http://pelorax.example.org/'"; then
    pane_says "The Pelorax Desktop OS" && press Down Enter  # Close, if the dialog is still open
    if wait_for "area_says 'The home page, from nginx'"; then
      pass "the About dialog's link opens the home page in the browser"
    else
      fail "the home page from the About dialog's link does not show"
    fi
  else
    fail "the About dialog's link did not open in the browser"
  fi
else
  fail "no About dialog"
fi

t send-keys -t "$session" 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program on the fast line"

# ======================= 9600 baud over TUN: Stop =======================
start_session slow "$ns" "--com1=tun:$slow_dev"
configure "$slow_own" "$peer"
open_browser
started=$SECONDS
go_to "http://$slow_peer/zlib/zlib_how.html"
# Stop once the page's heading has arrived, well before a screen is full.
if wait_for "area_says 'zlib Usage Example'" 200; then
  focus_on "[Stop]" Left && press Enter  # the focus moved onto Stop as the page began
  if wait_for 'status_is Stopped.' 30; then
    pass "Stop during a large page at 9600 baud: \"Stopped.\" after $((SECONDS - started)) s"
  else
    fail "Stop did not stop the transfer at 9600 baud"
  fi
  area > "$work/stopped.txt"
  sleep 2
  area > "$work/later.txt"
  if status_is "Stopped." && cmp -s "$work/stopped.txt" "$work/later.txt" &&
    [ -z "$(in_ns ss -Htn state established "( sport = :80 and dst $slow_own )")" ]; then
    pass "after Stop nothing more arrives and the connection is gone"
  else
    fail "the page went on after Stop, or its connection stayed"
  fi
  if grep -qF "zlib Usage Example" "$work/stopped.txt" && ! grep -qF "inflate() returns" "$work/stopped.txt"; then
    pass "the beginning of the page is shown, not its end"
  else
    fail "the stopped page does not show just its beginning"
  fi
  # Down goes on where Stop left off: the rows shown before (but the partial
  # last one, which is laid out again) and the new ones are the page's
  # beginning, word for word.
  awk 'NF { last = NR } { row[NR] = $0 } END { for (i = 1; i < last; i++) print row[i] }' "$work/stopped.txt" >"$work/read.txt"
  focus_on "[Down]" Left && press Enter
  if wait_for "status_is 'Down shows more.'" 200; then
    read_screen
    page_words "$pages/zlib/zlib_how.html" >"$work/words.want"
    shown_words <"$work/read.txt" >"$work/words.seen"
    if [ -s "$work/words.seen" ] && head -n "$(wc -l <"$work/words.seen")" "$work/words.want" | cmp -s - "$work/words.seen" &&
      [ "$(wc -l <"$work/words.seen")" -gt "$(shown_words <"$work/stopped.txt" | wc -l)" ]; then
      pass "Down after Stop goes on where the page stopped ($(wc -l <"$work/words.seen") words of it shown, in order)"
    else
      fail "Down after Stop does not go on where the page stopped"
      diff <(head -n "$(wc -l <"$work/words.seen")" "$work/words.want") "$work/words.seen" | head -10
    fi
  else
    fail "Down after Stop did not end with \"Down shows more.\" ($(status_line))"
  fi
else
  fail "the large page never began to arrive at 9600 baud"
fi
t send-keys -t "$session" 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program on the 9600-baud line"

# ============ The default user-mode line at 9600 baud: Python's server ============
# The line's own address and name server are set from the start: nothing to
# configure before the first page.
start_session user "$user_ns"
open_browser
started=$SECONDS
go_to "$user_gateway:$user_port/libffi/Missing-Features.html"
if wait_for "page_ended && shows_address 'http://$user_gateway:$user_port/libffi/Missing-Features.html' &&
  area_says 'Missing Features'" 400; then
  pass "the user-mode line at 9600 baud reaches Python's server on loopback as $user_gateway ($((SECONDS - started)) s)"
else
  fail "no page from Python's server over the user-mode line"
  tail -n 5 "$work/http.server.log"
fi
grep -qF '"GET /libffi/Missing-Features.html HTTP/1.0" 200' "$work/http.server.log" ||
  fail "Python's server did not log the HTTP/1.0 request"
t send-keys -t "$session" 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program on the user-mode line"

echo "browser end-to-end run took $SECONDS s"
summary
