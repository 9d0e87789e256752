#!/usr/bin/env bash
# Forms of the real program against a real server, driven only by keys as a
# user would: pelorax under tmux with COM1 on a TUN device in a network
# namespace, where Python's http.server (tests/e2e/browser/form_echo.py)
# serves a login form and a search form and echoes back the method, the
# query and the body it got, with what the Content-Length said.
# A text entry edited at its end, a password shown as stars, a checkbox, a
# radio group, a select, a hidden input and a POST, Back to the form's page,
# and Enter in a search form's one entry are checked on the screen; the
# server's own log of the bodies must agree byte for byte.
# Usage: browser_forms_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: browser_forms_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the forms end-to-end test needs root (a network namespace and a TUN device)"
  exit 77
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
for tool in tmux ip ss python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)

export LC_ALL=C.UTF-8
ns="pelorax-brf-$$"
socket="pelorax-brf-$$"
dev=brf0 peer=10.0.7.1 own=10.0.7.2 port=8000
work=$(mktemp -d /tmp/pelorax-brf-$$.XXXXXX)
chmod 755 "$work"
session=forms
what="browser form"
budget=100
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# The browser's window at the top left: the page area is rows 5 to 21, 36
# characters from column 1; the status line is row 23.
area() {
  local r
  for ((r = 5; r < 22; r++)); do cells "$r" 1 36 | trimmed; echo; done
}
status_line() { cells 23 1 36 | trimmed; }
area_line() { area | grep -xF -- "$1" >/dev/null; }
area_says() { contains "$(area)" "$1"; }
done_with() { [ "$(status_line)" = "Done." ] && area_says "$1"; }
# The last body (or query) the server logged, for the request line `what`.
logged() { grep -F -- "$1 " "$work/echo.log" | tail -1 | cut -d' ' -f3-; }

make_namespace "$dev" "$peer" "$own"
server_log=echo.log start_server python3 "$here/browser/form_echo.py" "$peer" "$port"
wait_for "listening -t sport = :$port" || give_up "the echo server did not start"
start_program "$bin" "$dev"
set_tcpip "$own" "$peer"

press F1 Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "no Programs menu"
press Enter
wait_for "pane_says '[WWW]'" || give_up "no browser window"
type_text "$peer:$port/login.html"
press Enter  # Enter in the address entry opens the address
wait_for "done_with '[Log in]'" || give_up "the login form did not show"

# From Stop, where a new page leaves the focus: Go, the address entry, then
# the page's widgets in order.
press Down Down Down  # the name, filled in already
type_text "nn"
press Escape Down
type_text "s3cret"
press Escape
if wait_for "area_says 'Name │ann                 │' && area_says 'Password │******              │'"; then
  pass "a filled-in entry is edited at its end and a password shows as stars"
else
  fail "the name or the password entry does not show what was typed"
fi
press Down Enter        # the checkbox
press Down Down Enter   # the second radio button
press Down Enter        # the select steps on, from M to L
if wait_for "area_line '[x] Keep me' && area_line '( ) Red (*) Blue' && area_line 'Size [L]'"; then
  pass "a checkbox, a radio group and a select change as Enter is pressed on them"
else
  fail "the checkbox, the radio buttons or the select did not change"
fi
press Down Enter  # Log in
body="user=ann&pw=s3cret&keep=yes&colour=blue&size=L&token=t0k3n&go=Log+in"
if wait_for "done_with 'POST /login' && area_line 'length ${#body} of ${#body}'"; then
  pass "the form goes out as a POST whose Content-Length is its body's"
else
  fail "no POST with a matching Content-Length came back"
fi
[ "$(logged "POST /login")" = "$body" ] && pass "the POST body is $body" ||
  fail "the server got the body '$(logged "POST /login")', not $body"

press Up Up Enter  # Back, from Stop
wait_for "done_with '[Log in]'" && pass "Back returns to the form's page" || fail "Back did not return to the form's page"

# A search box: its form's one entry sends the form with Enter.
# Back laid the kept page out at once and kept the focus: from there past
# Down, Stop, Go, the address entry and the login form's eight widgets.
press Down Down Down Down Down Down Down Down Down Down Down Down
type_text "fish & chips"
press Enter
query="where=all&q=fish+%26+chips"
if wait_for "done_with 'GET /search' && [ \"\$(logged 'GET /search')\" = '$query' ]"; then
  pass "Enter in the search form's one entry sends $query"
else
  fail "Enter in the search entry did not send $query (the server got '$(logged "GET /search")')"
fi

summary
