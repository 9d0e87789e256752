#!/usr/bin/env bash
# The e-mail client of the real program against real mail servers, driven only
# by keys as a user would: pelorax runs under tmux with COM1 on a TUN device in
# a network namespace of its own, where OpenSMTPD delivers into a Maildir,
# dnsmasq names it, and scripted servers (aiosmtpd and raw ones) refuse,
# greylist, split their replies, close, or know only HELO, all on 10.0.9.1.
# Usage: mail_test.sh PATH-TO-PELORAX (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: mail_test.sh PATH-TO-PELORAX}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the e-mail end-to-end test needs root (a network namespace and a TUN device)"
  exit 77  # ctest counts it skipped
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)/mail
python=/usr/bin/python3  # Debian's, with aiosmtpd
for tool in tmux ip dnsmasq unshare /usr/sbin/smtpd "$python"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
"$python" -c "import aiosmtpd" 2>/dev/null || { echo "FAIL: python3-aiosmtpd is not installed"; exit 1; }

export LC_ALL=C.UTF-8  # capture-pane's text is cut by characters, not bytes
ns="pelorax-mail-$$"
socket="pelorax-mail-$$"
session=mail
what=e-mail
budget=270
dev=pelorax0
peer=10.0.9.1  # the namespace's end of the line, where the servers listen
own=10.0.9.2   # the system's own address
mx=mx.pelorax.test
zone_tz=Europe/Berlin
work=$(mktemp -d "/tmp/pelorax-mail-$$.XXXXXX")
chmod 755 "$work"  # the delivery runs as nobody
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

backspaces() {
  local i
  for ((i = 0; i < $1; i++)); do press BSpace; done
}

# The e-mail window's status line: row 23 from column 2, 38 wide. The text
# area's rows from column 3 of rows 13 to 21. The setup window's entries show
# their text from column 7: the server on row 9, the password on row 18.
status_text() { cells 23 2 38 | trimmed; }
area_row() { cells $((13 + $1)) 3 36 | trimmed; }
status_is() { [ "$(status_text)" = "$1" ]; }
maildir_count() { find "$work/Maildir/new" -type f 2>/dev/null | wc -l; }

# --- The namespace and its servers ---
make_namespace "$dev" "$peer" "$own"

# OpenSMTPD keeps its queue and its control socket in fixed places: it runs in
# a mount namespace of its own, where both are empty directories of the test.
mkdir -p "$work/Maildir" "$work/run"
chown nobody "$work/Maildir"
printf '@example.net nobody\n@example.com nobody\n' >"$work/vusers"
cat >"$work/smtpd.conf" <<CONF
table vusers file:$work/vusers
listen on $peer port 25 hostname $mx
listen on $peer port 2525 hostname $mx
action "deliver" maildir "$work/Maildir" virtual <vusers>
match from any for domain { example.net, example.com } action "deliver"
CONF
chmod 600 "$work/smtpd.conf"
server_log=smtpd.log start_server unshare -m sh -c "mount -t tmpfs -o mode=0711 tmpfs /var/spool &&
  mkdir -m 711 /var/spool/smtpd && mount --bind '$work/run' /run && exec /usr/sbin/smtpd -d -f '$work/smtpd.conf'"
server_log=dnsmasq-run.log start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --bind-interfaces --listen-address="$peer" --port=53 --address="/$mx/$peer" --local=/pelorax.test/ \
  --pid-file="$work/dnsmasq.pid" --log-queries --log-facility="$work/dnsmasq.log"
server_log=peers.log start_server "$python" "$here/smtp_peers.py" "$peer" "$work/transcript"

wait_for "listening -t sport = :25 && listening -t sport = :2525 && listening -u sport = :53 &&
  listening -t sport = :2600 && listening -t sport = :2603 && listening -t sport = :2502 &&
  listening -t sport = :2504 && listening -t sport = :2608" || give_up "the servers in $ns did not start"

# --- The program, in a zone east of UTC, and its own address and DNS server ---
start_program "$bin" "$dev" "TZ=$zone_tz"
set_tcpip "$own" "$peer"

# --- First start: the setup ---
press F1 Right
wait_for 'cells 1 0 40 | grep -qF "Web browser"' || give_up "no Programs menu"
press Down Enter  # "E-mail"
wait_for "pane_says '[E-mail setup]'" || give_up "the first start did not show the setup"
sender="Ann Example <ann@example.org>"
type_text "$sender"
press Enter Down
type_text "$mx"
press Enter Down Down Down
type_text "hunter2"
if wait_for '[ "$(cells 18 7 7)" = "*******" ]' && ! pane_says hunter2; then
  pass "the password shows as stars while it is typed"
else
  fail "the password is not masked while it is typed"
fi
press Enter
if wait_for '[ "$(cells 18 7 8)" = "******* " ]' && ! pane_says hunter2; then
  pass "the password shows as stars"
else
  fail "the password is not masked"
fi
press Down Enter  # Ok
wait_for "pane_says '[E-mail]' && ! pane_says '[E-mail setup]'" || give_up "Ok did not bring the e-mail window"

# --- Composing: To, Cc, Subject and the text, with a line starting with '.',
# an empty line between paragraphs, a line of 36 characters, a line typed past
# its end, a row split with Enter and joined again with Backspace, letters
# beyond ASCII and characters the screen lacks (typed as their ASCII form) ---
to="bob@example.net"
cc="Carl <carl@example.com>"
subject_typed="Lunch für zwei – 5 €"
subject="Lunch für zwei - 5 EUR"
long_line="The quick brown fox jumps over the lazy dog again"
rows=("Hello Bob," "" ". a line that starts with a dot" "0123456789abcdefghijklmnopqrstuvwxyz"
  "The quick brown fox jumps over the" "lazy dog again" "“Grüße”, Ann")
shown_last='"Grüße", Ann'
type_text "$to"
press Enter Down
type_text "$cc"
press Enter Down
type_text "$subject_typed"
press Enter Down
type_text "${rows[0]}"
press Enter Enter
type_text "${rows[2]}"
press Enter
# The full row: all but its first character, then the first at the row's start.
type_text "${rows[3]:1}"
for ((i = 1; i < ${#rows[3]}; i++)); do press Left; done
type_text "${rows[3]:0:1}"
for ((i = 1; i < ${#rows[3]}; i++)); do press Right; done
press Enter
type_text "$long_line"
if wait_for '[ "$(area_row 4)" = "${rows[4]}" ] && [ "$(area_row 5)" = "${rows[5]}" ]'; then
  pass "typing past a row's end takes the word to the next row"
else
  fail "the long line did not wrap at its last word"
fi
press Enter
type_text "${rows[6]}"
press Left Left Left Left Enter  # after '"Grüße",' 
if wait_for '[ "$(area_row 6)" = "\"Grüße\"," ] && [ "$(area_row 7)" = " Ann" ]'; then
  pass "Enter splits the row at the cursor"
else
  fail "Enter did not split the row"
fi
press BSpace
if wait_for '[ "$(area_row 6)" = "$shown_last" ] && [ -z "$(area_row 7)" ]'; then
  pass "Backspace at a row's start joins it to the row above"
else
  fail "Backspace did not join the rows"
fi
rows[6]=$shown_last
press Right Right Right Right Escape  # Enter would break the line: Escape ends the editing
wait_for '[ "$(area_row 3)" = "0123456789abcdefghijklmnopqrstuvwxyz" ]' ||
  fail "the text area does not show the whole 36 columns of a row"

# What the messages must hold, for check_delivery.py: the headers as they
# go out, the rows as typed.
expect() {
  local count=$1 to_header=${2:-$to} recipients=${3:-bob@example.net,carl@example.com} encoding=${4:-8bit}
  "$python" - "$work/expected.json" "$count" "$sender" "$to_header" "$cc" "$subject" "$(TZ=$zone_tz date +%z)" \
    "$recipients" "$encoding" "${rows[@]}" <<'PY'
import json, sys
path, count, sender, to, cc, subject, zone, recipients, encoding, *rows = sys.argv[1:]
json.dump({"count": int(count), "sender": "ann@example.org", "recipients": recipients.split(","),
           "headers": {"From": sender, "To": to, "Cc": cc, "Subject": subject},
           "body": rows, "charset": "utf-8", "zone": zone, "transfer_encoding": encoding}, open(path, "w"))
PY
}
check_delivery() {
  local what=$1 line
  expect "${@:2}"
  while IFS= read -r line; do
    case $line in
      PASS:*) echo "PASS: $what: ${line#PASS: }" ;;
      *) echo "FAIL: $what: ${line#FAIL: }"; failures=$((failures + 1)) ;;
    esac
  done < <("$python" "$here/check_delivery.py" "$work/Maildir" "$work/expected.json" 2>&1)
}

press Down Enter  # Send
if wait_for '[ "$(maildir_count)" -ge 2 ] && status_is "SMTP done"'; then
  pass "by name: Send ends with \"SMTP done\" and the server delivers"
else
  fail "by name: no delivery, or the status is not \"SMTP done\""
fi
sleep 1  # nothing more arrives
check_delivery "by name" 2
if grep -qF "query[A] $mx" "$work/dnsmasq.log"; then
  pass "the server's name is resolved by the name server"
else
  fail "the server's name was not asked of the name server"
fi

# --- Erase: the dialog opens on "No" every time, also after a "Yes" ---
press Right Enter  # Erase
if wait_for "pane_says 'Really cancel message?'"; then
  press Enter  # "No"
  if wait_for "! pane_says 'Really cancel message?'" && [ "$(area_row 0)" = "${rows[0]}" ]; then
    pass "Erase asks first and Enter keeps the message"
  else
    fail "Enter in the Erase dialog did not keep the message"
  fi
else
  fail "Erase did not ask"
fi
press Left  # back on Send

# --- The setup again: a new outgoing server, then Send (the focus stays on it) ---
# F1 opens the menu used last (Programs the first time, then E-mail); Right
# goes on from Programs to the E-mail menu.
use_server() {
  press F1
  wait_for 'cells 1 0 40 | grep -qE "Setup|Web browser"' || { fail "F1 opened no menu"; return 1; }
  cells 1 0 40 | grep -qF "Setup" || press Right
  wait_for 'cells 1 0 40 | grep -qF "Setup"' || { fail "no E-mail menu"; return 1; }
  press Enter  # "Setup"; its focus is still on Ok
  wait_for "pane_says '[E-mail setup]'" || { fail "no setup window"; return 1; }
  press Up Up Up Up Enter C-u
  type_text "$1"
  press Enter
  wait_for "[ \"\$(cells 9 7 24 | trimmed)\" = '$1' ]" || fail "the server entry does not show $1"
  press Down Down Down Down Enter
  wait_for "! pane_says '[E-mail setup]'" || { fail "Ok did not close the setup"; return 1; }
  press Enter  # Send
}

# From Send: To emptied with Ctrl-U and typed afresh, back to Send.
set_to() {
  press Up Up Up Up Enter C-u
  type_text "$1"
  press Enter Down Down Down Down
}

# Sends to `server` and waits up to `limit` tenths of a second for `status`,
# which must still stand a second later.
round() {
  local what=$1 server=$2 status=$3 limit=${4:-150}
  use_server "$server" || return
  if wait_for "status_is '$status'" "$limit" && sleep 1 && status_is "$status"; then
    pass "$what: the status line says \"$status\""
  else
    fail "$what: the status line does not say \"$status\" (it says \"$(status_text)\")"
  fi
}

round "a name that does not resolve" nowhere.pelorax.test "Host not found"
use_server "$peer:2525"
if wait_for '[ "$(maildir_count)" -ge 4 ] && status_is "SMTP done"'; then
  pass "by address on another port: Send ends with \"SMTP done\" and the server delivers"
else
  fail "by address on another port: no delivery, or the status is not \"SMTP done\""
fi
sleep 1
check_delivery "by address on port 2525" 4
# --- One recipient of two refused: the message reaches the other, and the
# status names the refused one; a display name with a comma stays one address ---
set_to "Doe, Bob <bob@example.net>, x@else.org"
round "a relay that takes one recipient of two" "$peer:25" "Not sent to x@else.org (550)"
sleep 1
if "$python" - "$work/Maildir" <<'PY'
import email, email.policy, pathlib, sys
files = sorted(pathlib.Path(sys.argv[1], "new").glob("*"), key=lambda f: f.stat().st_mtime)
messages = [email.message_from_bytes(f.read_bytes(), policy=email.policy.default) for f in files]
last = [m for m in messages if m["Message-ID"] == messages[-1]["Message-ID"]]
# The To recipient taken and the Cc one, not the refused one.
got = sorted(m["Delivered-To"] for m in last)
ok = got == ["bob@example.net", "carl@example.com"] and str(last[0]["To"]) == '"Doe, Bob" <bob@example.net>, x@else.org'
print(got, str(last[0]["To"]))
sys.exit(0 if ok else 1)
PY
then
  pass "the accepted recipient has the message, its display name quoted"
else
  fail "the accepted recipient did not get the message as typed"
fi
# Every dialogue so far ended with QUIT, the refused recipient's too.
if [ "$(grep -c "reason=quit" "$work/smtpd.log")" -ge 3 ] && ! grep -q "reason=disconnect" "$work/smtpd.log"; then
  pass "the client takes its leave with QUIT, also after a refusal"
else
  fail "a dialogue with OpenSMTPD did not end with QUIT"
  grep "disconnected" "$work/smtpd.log"
fi
set_to "bob@example.net, dav"
press Enter
if wait_for 'status_is "Not an address: dav"'; then
  pass "an item that is not an address is named and nothing is sent"
else
  fail "Send went on with an item that is not an address (\"$(status_text)\")"
fi

# --- An address beyond ASCII: in UTF-8 with SMTPUTF8 to a server that offers
# it, and refused before MAIL FROM by one that does not (aiosmtpd as it comes) ---
set_to "jürgen@example.net"
round "an address beyond ASCII to a server with SMTPUTF8" "$peer:2608" "SMTP done"
if "$python" - "$work/transcript.utf8.json" <<'PY'
import json, sys
envelope = json.load(open(sys.argv[1], encoding="utf-8"))
print(envelope)
ok = (envelope["smtp_utf8"] and envelope["mail_from"] == "ann@example.org"
      and envelope["rcpt_tos"] == ["jürgen@example.net", "carl@example.com"])
sys.exit(0 if ok else 1)
PY
then
  pass "the address beyond ASCII went in UTF-8, with SMTPUTF8"
else
  fail "the server with SMTPUTF8 did not take the address beyond ASCII as typed"
fi
round "an address beyond ASCII to a server without SMTPUTF8" "$peer:2550" "Not an address: jürgen@example.net"
set_to "$to"

# --- A server that knows only HELO and offers no 8BITMIME: quoted-printable ---
round "a server that refuses EHLO" "$peer:2502" "SMTP done"
if "$python" - "$work/transcript" "${rows[@]}" <<'PY'
import email, email.policy, pathlib, sys
base, *rows = sys.argv[1:]
raw = pathlib.Path(base + ".old1.eml").read_bytes()
m = email.message_from_bytes(raw, policy=email.policy.default)
body = m.get_content().replace("\r\n", "\n").split("\n")
if body and body[-1] == "":
    body.pop()
mail = pathlib.Path(base + ".old-mail").read_text()
ok = (all(b < 0x80 for b in raw) and m["Content-Transfer-Encoding"] == "quoted-printable" and body == rows
      and "BODY=8BITMIME" not in mail)
print(m["Content-Transfer-Encoding"], body, mail)
sys.exit(0 if ok else 1)
PY
then
  pass "the message went in seven bits, quoted-printable, and reads as typed"
else
  fail "the message to the HELO-only server is not quoted-printable as typed"
fi

# --- The greeting as a Postfix MX with strict HELO checks judges it ---
round "a server that wants a fully-qualified HELO name" "$peer:2504" "SMTP done"
if [ -s "$work/transcript.strict1.eml" ]; then
  pass "the HELO checks take the own address literal and the message arrives"
else
  fail "the server with strict HELO checks did not take the message"
fi

round "550 to RCPT TO" "$peer:2550" "Message rejected (550 <carl@example.c)"  # the server's own text
round "a multi-line greeting, replies split across segments" "$peer:2600" "SMTP done"
if [ -s "$work/transcript" ] && ! grep -q '^EARLY' "$work/transcript" &&
  [ "$(grep '^C: ' "$work/transcript" | cut -d' ' -f2 | cut -d: -f1 | tr '\n' ' ')" = "EHLO MAIL RCPT RCPT DATA QUIT " ] &&
  grep -qx "C: EHLO \[$own\]" "$work/transcript" && grep -qx 'END' "$work/transcript"; then
  pass "split replies: every command waits for the whole reply before it, EHLO with the own address"
else
  fail "split replies: the dialogue ran ahead of the server"
  cat "$work/transcript"
fi
round "a server that closes after its greeting" "$peer:2601" "Server closed the connection"
round "a server that closes instead of its verdict" "$peer:2603" "Server closed the connection"
round "554 to the end of data" "$peer:2554" "Message rejected (554 message refused)"
round "nothing listening (a reset)" "$peer:2999" "Connection refused"
round "451 to MAIL FROM" "$peer:2451" "Try again later (451 try again later)"
round "greylisting" "$peer:2452" "Try again later (451 <carl@example.co)"

# --- A message of real length to a list of four named addresses written with
# both separators: every line arrives whole and in order, none glued to the
# next, and each address has the message ---
press Right Enter  # Erase
wait_for "pane_says 'Really cancel message?'" || fail "Erase did not ask"
press Left Enter  # Yes: the focus on To
wait_for "! pane_says 'Really cancel message?'" && wait_for '[ -z "$(status_text)" ]' ||
  fail "Erase did not clear the status"
four="Bob Smith <bob@example.net>, Carl Jones <carl@example.com>; Dora Miller <dora@example.net>, Erik Larsen <erik@example.com>"
type_text "$four"
press Tab Tab  # past Cc, as Down does
type_text "Minutes of the meeting on the budget for next year, part two, with figures"
press Tab
lines=()
for ((i = 1; i <= 25; i++)); do lines+=("$(printf 'Line %02d of the minutes.' "$i")"); done
for ((i = 0; i < 25; i++)); do
  type_text "${lines[$i]}"
  press Enter
done
if wait_for '[ "$(area_row 0)" = "${lines[17]}" ] && [ "$(area_row 7)" = "${lines[24]}" ]'; then
  pass "the text area scrolls its nine rows over a message of 25 lines"
else
  fail "the text area does not show the last rows of the long message"
fi
press Escape Down  # on Send
before=$(maildir_count)
round "a long message to four named addresses" "$peer:25" "SMTP done" 300
wait_for "[ \"\$(maildir_count)\" -ge $((before + 4)) ]" || echo "only $(($(maildir_count) - before)) new messages"
if "$python" - "$work/Maildir" "${lines[@]}" <<'PY'
import email, email.policy, email.utils, pathlib, sys
base, *lines = sys.argv[1:]
files = sorted(pathlib.Path(base, "new").glob("*"), key=lambda f: f.stat().st_mtime)
messages = [email.message_from_bytes(f.read_bytes(), policy=email.policy.default) for f in files]
last = [m for m in messages if m["Message-ID"] == messages[-1]["Message-ID"]]
got = sorted(m["Delivered-To"] for m in last)
to = [a for _, a in email.utils.getaddresses([str(last[0]["To"])])]
names = [n for n, _ in email.utils.getaddresses([str(last[0]["To"])])]
body = last[0].get_content().replace("\r\n", "\n").split("\n")
while body and body[-1] == "":
    body.pop()
print(got, names, str(last[0]["Subject"]), body[:3], len(body))
ok = (got == ["bob@example.net", "carl@example.com", "dora@example.net", "erik@example.com"]
      and to == ["bob@example.net", "carl@example.com", "dora@example.net", "erik@example.com"]
      and names == ["Bob Smith", "Carl Jones", "Dora Miller", "Erik Larsen"]
      and str(last[0]["Subject"]) == "Minutes of the meeting on the budget for next year, part two, with figures"
      and body == lines)
sys.exit(0 if ok else 1)
PY
then
  pass "the 25 lines arrive whole and in order, at each of the four named addresses"
else
  fail "the long message to four addresses did not arrive as typed"
fi
round "no server" "" "No mail server set"

press 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program"

summary
