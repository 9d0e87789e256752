#!/usr/bin/env bash
# The browser keeps the reader's place, driven by keys as a user would, with
# COM1 on a TUN device at 9600 baud in a network namespace where nginx
# serves a 60 KB page and a second one: the long page read to "Done." with
# End, then Page Up to its top, each press counted in bytes that reached the
# line (the TUN device's count) and in nginx's log; then a link taken from a
# screen in the middle, Back to that screen, Go to the same address (a 304
# from nginx) and the link again. Prints the bytes and seconds of each step.
# Usage: browser_place_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: browser_place_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the browser's place test needs root (a network namespace and a TUN device)"
  exit 77
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip nginx python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)

export LC_ALL=C.UTF-8
ns="pelorax-place-$$"
socket="pelorax-place-$$"
session=place
dev=plc0 peer=10.0.7.1 own=10.0.7.2
work=$(mktemp -d /tmp/pelorax-place-$$.XXXXXX)
chmod 755 "$work"
what="browser place"
budget=420
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# The browser's window: the page area rows 5 to 21, the status line row 23.
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
status_line() { cells 23 1 36 | trimmed; }
status_is() { [ "$(status_line)" = "$1" ]; }
# Bytes the namespace sent down the line towards the program so far.
line_bytes() { in_ns cat "/sys/class/net/$dev/statistics/tx_bytes"; }
requests_of() { grep -c "^$1|" "$work/access.log" 2>/dev/null; }
now() { date +%s.%N; }
seconds_since() { python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$(now)"; }

# --- The pages: 60 KB of rows with the markup of a real page, a link to the
# second page among them. ---
mkdir -p "$work/www"
python3 - "$work/www" <<'PY'
import sys
www = sys.argv[1]
rows = []
for i in range(1, 701):
    rows.append('<span class="entry-of-a-long-page" data-row="%04d">Row %04d of the long page.</span><br>' % (i, i))
    if i == 300:
        rows.append('<a href="/second.html" title="the second page">Second page</a><br>')
page = "<html><head><title>A long page</title></head><body>\n" + "\n".join(rows) + "\n</body></html>\n"
open(www + "/long.html", "w").write(page)
open(www + "/second.html", "w").write("<html><body><p>This is the second page.</p></body></html>\n")
PY
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log info;
events { worker_connections 16; }
http {
  log_format place '\$request_uri|\$status|\$body_bytes_sent|\$http_range';
  access_log $work/access.log place;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  types { text/html html; }
  server {
    listen $peer:80;
    root $work/www;
    send_timeout 600s;  # a reader who holds the window is waited for
  }
}
EOF
mkdir -p "$work/body"

make_namespace "$dev" "$peer" "$own"
start_server nginx -p "$work/" -e "$work/nginx-error.log" -c "$work/nginx.conf"
wait_for "listening -t sport = :80" || { cat "$work/nginx-error.log"; give_up "nginx did not start"; }

# The program at 9600 baud: the line paced as the system programmed it.
t -f /dev/null start-server \; set-option -g exit-empty off || give_up "tmux server did not start"
t new-session -d -s "$session" -x 90 -y 30 \
  "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev; echo \"EXIT=\$?\"; sleep 60" ||
  give_up "tmux session did not start"
wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
set_tcpip "$own" "$peer"
press F1 Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "no Programs menu"
press Enter
wait_for "pane_says '[WWW]'" || give_up "no browser window"
type_text "http://$peer/long.html"
press Enter
wait_for "status_is 'Down shows more.'" 600 || give_up "the long page's first screen did not come ($(status_line))"
contains "$(area)" "Row 0001 of the long page." && pass "the long page's first screen is shown at 9600 baud" ||
  fail "the first screen does not start with the page's first row"

# --- End: the page read on to "Done.", the status counting. ---
started=$(now)
counted=0
press End
for ((i = 0; i < 2400 && SECONDS < budget; i++)); do
  contains "$(status_line)" "Reading to the end: " && counted=1
  status_is "Done." && break
  sleep 0.1
done
end_seconds=$(seconds_since "$started")
if status_is "Done." && contains "$(area)" "Row 0700 of the long page."; then
  pass "End reads the 60 KB page to \"Done.\" and shows its last screen ($end_seconds s)"
else
  fail "End did not read the page to its end ($(status_line))"
fi
[ "$counted" -eq 1 ] && pass "the status counts what End has read" || fail "the status did not count what End read"

# --- Page Up to the top: what each press costs on the line. ---
presses=0 most_bytes=0 most_seconds=0 total_bytes=0
for ((i = 0; i < 80 && SECONDS < budget; i++)); do
  area >"$work/before.txt"
  bytes=$(line_bytes)
  started=$(now)
  press PageUp
  wait_for "status_is 'Top of page.' || ! area | cmp -s - '$work/before.txt'" 100
  status_is "Top of page." && break
  wait_for "status_is 'Down shows more.' || status_is 'Done.'" 100
  spent=$(seconds_since "$started")
  cost=$(($(line_bytes) - bytes))
  presses=$((presses + 1))
  total_bytes=$((total_bytes + cost))
  [ "$cost" -gt "$most_bytes" ] && most_bytes=$cost
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > float(sys.argv[2]) else 1)" "$spent" "$most_seconds" &&
    most_seconds=$spent
done
echo "FIGURE: Page Up from the end to the top: $presses presses, $total_bytes bytes on the line in all," \
  "at most $most_bytes bytes and $most_seconds s a press"
if status_is "Top of page." && contains "$(area)" "Row 0001 of the long page."; then
  pass "Page Up reaches the top of the page in $presses presses"
else
  fail "Page Up did not reach the top ($(status_line))"
fi
# One screen of this page is about 1.5 KB; the line carries its IP and TCP headers too.
[ "$most_bytes" -le 2048 ] && pass "no Page Up put more than a screen's bytes on the line (at most $most_bytes)" ||
  fail "a Page Up cost $most_bytes bytes on the line"
[ "$(requests_of /long.html)" -eq 1 ] && pass "nginx was asked for the long page once" ||
  fail "nginx was asked for the long page $(requests_of /long.html) times"

# --- A link from a screen in the middle, Back to it, and the link again. ---
for ((i = 0; i < 40 && SECONDS < budget; i++)); do
  contains "$(area)" "Second page" && break
  area >"$work/before.txt"
  press PageDown
  wait_for "! area | cmp -s - '$work/before.txt'" 100
done
area >"$work/left.txt"
found=0
for ((i = 0; i < 30; i++)); do
  press Down
  contains "$(status_line)" "second.html" && found=1 && break
done
[ "$found" -eq 1 ] || give_up "no way to the link on the screen"
press Enter
wait_for "status_is 'Done.' && contains \"\$(area)\" 'This is the second page.'" 300 ||
  fail "the link did not open the second page ($(status_line))"
bytes=$(line_bytes)
started=$(now)
press Up Up Enter  # Back, from Stop
wait_for "area | cmp -s - '$work/left.txt'" 100
back_seconds=$(seconds_since "$started")
back_bytes=$(($(line_bytes) - bytes))
echo "FIGURE: Back to the long page's screen: $back_bytes bytes on the line, $back_seconds s"
if area | cmp -s - "$work/left.txt" && [ "$(requests_of /long.html)" -eq 1 ]; then
  pass "Back returns to the screen the link was taken from, without asking nginx again"
else
  fail "Back did not return to the screen left"
  diff "$work/left.txt" <(area) | head -10
fi

# --- Go to the same address (g, Enter): asked for only if it changed. ---
bytes=$(line_bytes)
started=$(now)
press g Enter
wait_for "status_is 'Page unchanged. Down shows more.' || { status_is 'Down shows more.' && ! area | cmp -s - '$work/left.txt'; }" 600
again_seconds=$(seconds_since "$started")
again_bytes=$(($(line_bytes) - bytes))
echo "FIGURE: Go to the same address: $again_bytes bytes on the line, $again_seconds s ($(status_line))"
if status_is "Page unchanged. Down shows more." && area | cmp -s - "$work/left.txt" &&
  [ "$(grep -c '^/long.html|304|' "$work/access.log")" -eq 1 ]; then
  pass "Go to the same address is answered 304 and shows the screen the reader was on"
else
  fail "Go to the same address did not come back unchanged at the screen left ($(status_line))"
  tail -3 "$work/access.log"
fi
[ "$again_bytes" -le 1024 ] && pass "the unchanged page cost $again_bytes bytes on the line" ||
  fail "the unchanged page cost $again_bytes bytes on the line"

found=0
for ((i = 0; i < 30; i++)); do
  press Down
  contains "$(status_line)" "second.html" && found=1 && break
done
bytes=$(line_bytes)
[ "$found" -eq 1 ] && press Enter
if wait_for "contains \"\$(area)\" 'This is the second page.'" 100 && [ "$(requests_of /second.html)" -eq 1 ]; then
  pass "the link again shows the second page as it was left ($(($(line_bytes) - bytes)) bytes on the line)"
else
  fail "the link again did not show the kept second page"
fi

summary
