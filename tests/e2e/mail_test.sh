#!/usr/bin/env bash
# The e-mail client of the real program against real mail servers, driven only
# by keys as a user would: pelorax runs under tmux with COM1 on a TUN device in
# a network namespace of its own, where OpenSMTPD delivers into a Maildir,
# dnsmasq names it, and scripted servers (aiosmtpd and two raw ones) refuse,
# split their replies, close or fall silent, all on 10.0.9.1.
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
budget=240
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

# The e-mail window's status line: row 23 from column 8, 23 wide. The setup
# window's entries show their text from column 7: the server on row 9, the
# password on row 18.
status_text() { cells 23 8 23 | trimmed; }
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
match from any for any action "deliver"
CONF
chmod 600 "$work/smtpd.conf"
server_log=smtpd.log start_server unshare -m sh -c "mount -t tmpfs -o mode=0711 tmpfs /var/spool &&
  mkdir -m 711 /var/spool/smtpd && mount --bind '$work/run' /run && exec /usr/sbin/smtpd -d -f '$work/smtpd.conf'"
server_log=dnsmasq-run.log start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --bind-interfaces --listen-address="$peer" --port=53 --address="/$mx/$peer" --local=/pelorax.test/ \
  --pid-file="$work/dnsmasq.pid" --log-queries --log-facility="$work/dnsmasq.log"
server_log=peers.log start_server "$python" "$here/smtp_peers.py" "$peer" "$work/transcript"

wait_for "listening -t sport = :25 && listening -t sport = :2525 && listening -u sport = :53 &&
  listening -t sport = :2600 && listening -t sport = :2602" || give_up "the servers in $ns did not start"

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
# an empty line between paragraphs, a line of 36 characters and letters
# beyond ASCII ---
to="bob@example.net"
cc="Carl <carl@example.com>"
subject="Lunch für zwei"
rows=("Hello Bob," "" ". a line that starts with a dot" "0123456789abcdefghijklmnopqrstuvwxyz" "Grüße, Ann")
type_text "$to"
press Enter Down
type_text "$cc"
press Enter Down
type_text "$subject"
press Enter Down
type_text "${rows[0]}"
press Enter Enter
type_text "${rows[2]}"
press Enter
# The full row: all but its first character, then the first at the row's start.
type_text "${rows[3]:1}"
for ((i = 1; i < ${#rows[3]}; i++)); do press Left; done
type_text "${rows[3]:0:1}"
press Enter
type_text "${rows[4]}"
press Enter Enter Enter Enter Enter  # to the last row, where Enter ends the editing
wait_for '[ "$(cells 16 3 34)" = "0123456789abcdefghijklmnopqrstuvwx" ]' ||
  fail "the text area does not show the rows typed"

# What the messages must hold, for check_delivery.py.
expect() {
  local count=$1
  "$python" - "$work/expected.json" "$count" "$sender" "$to" "$cc" "$subject" "$(TZ=$zone_tz date +%z)" "${rows[@]}" <<'PY'
import json, sys
path, count, sender, to, cc, subject, zone, *rows = sys.argv[1:]
json.dump({"count": int(count), "sender": "ann@example.org", "recipients": ["bob@example.net", "carl@example.com"],
           "headers": {"From": sender, "To": to, "Cc": cc, "Subject": subject},
           "body": rows, "charset": "utf-8", "zone": zone}, open(path, "w"))
PY
}
check_delivery() {
  local what=$1 line
  expect "$2"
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
  press Up Up Up Up
  backspaces 24
  type_text "$1"
  press Enter
  wait_for "[ \"\$(cells 9 7 24 | trimmed)\" = '$1' ]" || fail "the server entry does not show $1"
  press Down Down Down Down Enter
  wait_for "! pane_says '[E-mail setup]'" || { fail "Ok did not close the setup"; return 1; }
  press Enter  # Send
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

round "550 to RCPT TO" "$peer:2550" "Message rejected (550)"
round "a multi-line greeting, replies split across segments" "$peer:2600" "SMTP done"
if [ -s "$work/transcript" ] && ! grep -q '^EARLY' "$work/transcript" &&
  [ "$(grep '^C: ' "$work/transcript" | cut -d' ' -f2 | cut -d: -f1 | tr '\n' ' ')" = "HELO MAIL RCPT RCPT DATA QUIT " ] &&
  grep -qx 'END' "$work/transcript"; then
  pass "split replies: every command waits for the whole reply before it"
else
  fail "split replies: the dialogue ran ahead of the server"
  cat "$work/transcript"
fi
round "a server that closes after its greeting" "$peer:2601" "Sending failed."
round "554 to the end of data" "$peer:2554" "Message rejected (554)"
round "nothing listening (a reset)" "$peer:2999" "Sending failed."
round "451 to MAIL FROM" "$peer:2451" "Sending failed (451)"
round "a server that never answers after the message" "$peer:2602" "Sending failed." 900
round "no server" "" "No mail server set"

press 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program"

summary
