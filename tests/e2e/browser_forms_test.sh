#!/usr/bin/env bash
# Forms of the real program against a real server, driven only by keys as a
# user would: pelorax under tmux with COM1 on a TUN device in a network
# namespace at 9600 baud, where Python's http.server (tests/e2e/browser/form_echo.py)
# serves a login form and a search form and echoes back the method, the
# query and the body it got, with what the Content-Length said.
# A text entry edited at its end, a password shown as stars, a checkbox, a
# radio group, a select chosen from its list, a hidden input and a POST, Back
# to the form's page, Enter in a search form's one entry, and a survey of 30
# fields over three screens sent whole (a name typed on the first screen, a
# town on the second, the button on the third) are checked on the screen;
# the server's own log of the bodies must agree byte for byte.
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
budget=200
line_speed=9600  # as a PC's COM1 runs: the forms and their answers at the line's own speed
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
press Tab  # leaves the name for the password
type_text "s3cret"
press Down  # leaves the password for the checkbox
if wait_for "area_says 'Name │ann                 │' && area_says 'Password │******              │'"; then
  pass "a filled-in entry is edited at its end and a password shows as stars"
else
  fail "the name or the password entry does not show what was typed"
fi
press Enter             # the checkbox
press Down Down Enter   # the second radio button
press Down Enter        # the select lists its options, M the chosen one
wait_for "pane_says '[L  '" || fail "Enter on the select showed no list of its options"
press Down Enter        # L chosen
if wait_for "area_line '[x] Keep me' && area_line '( ) Red (*) Blue' && area_line 'Size [L]'"; then
  pass "a checkbox and a radio group change as Enter is pressed on them, a select takes the option chosen"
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

# A survey longer than the screen: every field goes, typed or not, from
# whichever screen showed it.
press g  # the address entry, typed over
type_text "$peer:$port/survey.html"
press Enter
wait_for "[ \"\$(status_line)\" = 'Down shows more.' ] && area_says 'Name │'" || give_up "the survey did not show"
press Down Down Down  # from Stop: Go, the address entry, the name
type_text "ann"
press Tab Up Up Up    # the name left; from f1 back up to Go
press Space           # the second screen, the town its first field
# The screen scrolls line by line as the line brings it: the reader waits for its end.
wait_for "area_says 'Town │' && [ \"\$(status_line)\" = 'Down shows more.' ]" 300 ||
  give_up "Space did not show the survey's second screen"
press Down Down       # the address entry, the town at the top
type_text "Oslo"
press Down NPage      # out of the town, then the third screen
wait_for "area_says '[Send]'" || give_up "the survey's third screen did not show"
press Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down  # 14 fields to Send
press Enter
survey="name=ann"
for i in $(seq 1 30); do
  survey+="&f$i=v$i"
  [ "$i" = 15 ] && survey+="&town=Oslo"
done
survey+="&go=Send"
# The echo is longer than a screen: the server's log says what came.
if wait_for "[ \"\$(logged 'POST /survey')\" = '$survey' ] && area_says 'POST /survey'" 300; then
  pass "the survey's 30 fields over three screens went whole, with the name and the town typed"
else
  fail "the survey sent '$(logged "POST /survey")', not $survey"
fi

summary
