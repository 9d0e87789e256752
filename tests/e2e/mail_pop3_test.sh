#!/usr/bin/env bash
# The e-mail window's Check mail and reading of the real program against
# dovecot's POP3 server, driven only by keys as a user would: pelorax runs
# under tmux with COM1 on a TUN device in a network namespace of its own,
# where dovecot serves a Maildir of 23 messages the test writes (110 with
# STLS, 995 with TLS from the first byte; the test's CA through --ca-file),
# dnsmasq names it, and scripted servers offer no STLS (a capture shows the
# password never on the line), show a self-signed certificate, or close in
# the middle of a message.
# Usage: mail_pop3_test.sh PATH-TO-PELORAX [figures]
#   figures: the line at 9600 baud; prints the bytes and seconds of a check
#   and of reading the 50 KB message to its end.
set -uo pipefail

bin=${1:?usage: mail_pop3_test.sh PATH-TO-PELORAX [figures]}
mode=${2:-test}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the POP3 end-to-end test needs root (a network namespace and a TUN device)"
  exit 77  # ctest counts it skipped
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
for tool in tmux ip dnsmasq openssl tcpdump bc /usr/sbin/dovecot "$python"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

export LC_ALL=C.UTF-8
ns="pelorax-pop3-$$"
socket="pelorax-pop3-$$"
session=pop3
what=POP3
budget=280
[ "$mode" = figures ] && budget=900
dev=pelorax0
peer=10.0.9.1
own=10.0.9.2
server=secure.brs.test  # the name the test CA's certificate carries
work=$(mktemp -d "/tmp/pelorax-pop3-$$.XXXXXX")
chmod 755 "$work"
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

# The e-mail window: the message rows' labels from column 5 of rows 3 to 8,
# the reading view's From and Subject on rows 10 and 11, its text from
# column 3 of rows 13 to 21, the status line at column 2 of row 23.
status_text() { cells 23 2 38 | trimmed; }
status_is() { [ "$(status_text)" = "$1" ]; }
row_text() { cells $((3 + $1)) 5 33 | trimmed; }
area_row() { cells $((13 + $1)) 3 36 | trimmed; }
area() { local r; for ((r = 0; r < 9; r++)); do area_row "$r"; echo; done; }

# --- The namespace, its servers and the mailboxes ---
make_namespace "$dev" "$peer" "$own"
"$here/https/make_certs.sh" "$work" || { echo "FAIL: the certificates could not be made"; exit 1; }
mkdir -p "$work/run" "$work/mail/ann" "$work/mail/empty/Maildir/cur" "$work/mail/empty/Maildir/new" \
  "$work/mail/empty/Maildir/tmp"
"$python" "$here/mail/pop3_maildir.py" "$work/mail/ann/Maildir" >/dev/null || give_up "the Maildir was not written"
chown -R nobody:nogroup "$work/mail"
printf 'ann:{PLAIN}secret\nempty:{PLAIN}secret\n' >"$work/users"
sed -e "s|CERTDIR/secure.pem|$work/ec.pem|" -e "s|CERTDIR/secure.key|$work/ec.key|" -e "s|DIR|$work|g" \
  -e "s|^listen = .*|listen = $peer|" -e '/^#/d' "$here/mail/dovecot-pop3.conf" >"$work/dovecot.conf" 2>/dev/null ||
  give_up "no dovecot configuration to start from"
in_ns /usr/sbin/dovecot -c "$work/dovecot.conf" || give_up "dovecot did not start"
server_log=dnsmasq-run.log start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root \
  --group=root --bind-interfaces --listen-address="$peer" --port=53 --address="/$server/$peer" \
  --pid-file="$work/dnsmasq.pid"
server_log=peers.log start_server "$python" "$here/mail/pop3_peers.py" "$peer" "$work/transcript" "$work/ec.pem" \
  "$work/ec.key" "$work/self.pem"
wait_for "listening -t sport = :110 && listening -t sport = :995 && listening -u sport = :53 &&
  listening -t sport = :1110 && listening -t sport = :1120 && listening -t sport = :1130" || give_up "the servers in $ns did not start"

# --- The program with the test's CA, its address and DNS server ---
line=--fast-line
[ "$mode" = figures ] && line=
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }
t new-session -d -s "$session" -x 90 -y 30 \
  "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev $line --ca-file='$work/ca.pem'; echo \"EXIT=\$?\"; sleep 60" ||
  { echo "FAIL: tmux session did not start"; exit 1; }
wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
set_tcpip "$own" "$peer"

# --- The setup: the incoming server, the user name and the password ---
press F1 Right
wait_for 'contains "$(cells 1 0 40)" "Web browser"' || give_up "no Programs menu"
press Down Enter  # "E-mail"
wait_for "pane_says '[E-mail setup]'" || give_up "the first start did not show the setup"
type_text "Ann <ann@pelorax.test>"
press Enter Down Down
type_text "$server"
press Enter Down
type_text "ann"
press Enter Down
type_text "secret"
press Enter Down Enter  # Ok
wait_for "pane_says '[E-mail]' && ! pane_says '[E-mail setup]'" || give_up "Ok did not bring the e-mail window"
press Up Up Up Up Up Up Up Up  # from To back to Check mail

# The setup again from the e-mail window: entry `ups` above Ok gets `text`.
# F1 opens the menu used last; Right goes on from Programs to E-mail.
set_entry() {
  local ups=$1 text=$2 i
  press F1
  wait_for 'contains "$(cells 1 0 40)" Setup || contains "$(cells 1 0 40)" "Web browser"' || { fail "F1 opened no menu"; return 1; }
  contains "$(cells 1 0 40)" Setup || press Right
  press Enter
  wait_for "pane_says '[E-mail setup]'" || { fail "no setup window"; return 1; }
  for ((i = 0; i < ups; i++)); do press Up; done
  press Enter C-u
  type_text "$text"
  press Enter
  for ((i = 0; i < ups; i++)); do press Down; done
  press Enter
  wait_for "! pane_says '[E-mail setup]'" || { fail "Ok did not close the setup"; return 1; }
}
# Check mail from the window's first button (where the focus rests after a
# check): the status moves on from what it said, and then out of the texts
# of a check under way.
busy() { status_is "Checking mail..." || status_is "Resolving host..."; }
check() {
  local before
  before=$(status_text)
  press Enter
  wait_for "busy || [ \"\$(status_text)\" != \"\$before\" ]" 30
  wait_for "! busy" 300
}
# Reads row `r`'s message; the focus is on Check mail, and goes to Down.
read_row() {
  local i
  press Down Down
  for ((i = 0; i < $1; i++)); do press Down; done
  press Enter
  wait_for "contains \"\$(cells 10 2 38)\" From:" || fail "row $1's button did not open the reading view"
}
# Down until `text` shows or the status says `stop`; at most `most` screens.
# Each Down once the screen is whole: the reader waits ("Down shows more.")
# or the message has come to its end.
screen_whole() { status_is "Down shows more." || status_is "Message read" || status_is "$1"; }
down_until() {
  local text=$1 stop=$2 most=$3 i before
  for ((i = 0; i < most; i++)); do
    wait_for "screen_whole '$stop'" 600
    contains "$(area)" "$text" && return 0
    status_is "$stop" && break
    before=$(area_row 0)
    press Enter
    wait_for "[ \"\$(area_row 0)\" != \"\$before\" ] || status_is '$stop' || status_is 'End of message.'" 600
  done
  contains "$(area)" "$text"
}
rx_bytes() { in_ns cat "/sys/class/net/$dev/statistics/$1_bytes"; }

if [ "$mode" = figures ]; then
  for port in 110 995; do
    [ "$port" = 995 ] && set_entry 3 "$server:995"
    in=$(rx_bytes tx); out=$(rx_bytes rx); start=$(date +%s.%N)
    check
    end=$(date +%s.%N)
    echo "FIGURE: port $port, log in and list six: $(( $(rx_bytes tx) - in )) bytes to the PC, $(( $(rx_bytes rx) - out )) from it, $(echo "$end - $start" | bc) s ($(status_text))"
  done
  in=$(rx_bytes tx); out=$(rx_bytes rx); start=$(date +%s.%N)
  read_row 0
  down_until "Line 1384:" "Connection lost; message cut short" 400
  end=$(date +%s.%N)
  echo "FIGURE: port 995, the 50 KB message read to its end: $(( $(rx_bytes tx) - in )) bytes to the PC, $(( $(rx_bytes rx) - out )) from it, $(echo "$end - $start" | bc) s ($(status_text))"
  # Its bytes as RETR sends them (CR LF line ends) at the line's goodput
  # bound of 848 bytes a second (bench/line_bound.h).
  long=$(ls "$work"/mail/ann/Maildir/cur/1700000023.* "$work"/mail/ann/Maildir/new/1700000023.* 2>/dev/null | head -1)
  retr=$(( $(stat -c %s "$long") + $(wc -l <"$long") ))
  echo "FIGURE: its $retr bytes at the line's bound: $(echo "scale=1; $retr / 848" | bc) s; measured/bound $(echo "scale=3; ($end - $start) * 848 / $retr" | bc) (the handshake, the login and the reader's Down presses included)"
  press 'C-\'
  exit 0
fi

# --- The list over STLS on 110: the newest six, decoded, newest first ---
check
if status_is "Mailbox has 23 messages"; then
  pass "110 with STLS: the status says \"Mailbox has 23 messages\""
else
  fail "110 with STLS: the status says \"$(status_text)\""
fi
expected=("Longo          Fifty KB" "Hannah         HTML only" "Rita           The report"
  "Basil          Base64 body" "Quincy         Quoted printable" "Jürgen Groß    Grüße aus Köln")
listed=1
for r in 0 1 2 3 4 5; do
  [ "$(row_text $r)" = "${expected[$r]}" ] || { listed=0; fail "row $r shows \"$(row_text $r)\", not \"${expected[$r]}\""; }
done
[ "$listed" = 1 ] && pass "the six rows show sender and subject, newest first, the UTF-8 header decoded"
if grep -q "Login: user=<ann>.*TLS" "$work/dovecot.log"; then
  pass "dovecot saw the login over TLS"
else
  fail "dovecot's log shows no login over TLS"
fi

# --- Reading: the 50 KB message a screen at a time, to its end ---
read_row 0
if wait_for '[ "$(area_row 0)" = "Line 0001: the long message goes on" ] && [ "$(area_row 8)" = "Line 0009: the long message goes on" ]'; then
  pass "the long message's first screen shows its first nine lines"
else
  fail "the long message's first screen is not its first nine lines"
fi
if wait_for 'status_is "Down shows more."'; then pass "the reading waits for Down"; else fail "no \"Down shows more.\""; fi
press Enter
if wait_for '[ "$(area_row 0)" = "Line 0010: the long message goes on" ]'; then
  pass "Down shows the next nine lines"
else
  fail "Down did not show lines 10 to 18"
fi
if down_until "Line 1384: the long message goes on" "" 200 && wait_for 'status_is "Message read"'; then
  pass "the 50 KB message is read to its last line, and the status says \"Message read\""
else
  fail "the 50 KB message was not read to its end (status \"$(status_text)\")"
fi
press Enter
wait_for 'status_is "End of message."' && pass "Down at the end says \"End of message.\"" || fail "Down at the end says \"$(status_text)\""

# --- The other messages: HTML without its tags, an attachment named,
# quoted-printable and base64 decoded. New mail goes back to composing. ---
# From the reading view's Down, seven Ups reach New mail; from the composer's
# To, eight reach Check mail.
to_new_mail() { press Up Up Up Up Up Up Up; }
read_from_check() {
  local r=$1 want=$2 label=$3
  press Enter  # New mail: back to composing, the focus on To
  wait_for "contains \"\$(cells 10 2 4)\" To:" || fail "New mail did not bring the composer back"
  press Up Up Up Up Up Up Up Up
  read_row "$r"
  if wait_for "contains \"\$(area)\" \"$want\""; then pass "$label"; else fail "$label: the text area shows: $(area | tr '\n' '|')"; fi
}
# From the reading view's Down: Up goes to the rows, the New mail button above them.
to_new_mail
read_from_check 1 "Hello bold & plain" "an HTML-only message shows its text, tags dropped"
contains "$(area)" "color" && fail "the HTML message's style shows as text"
to_new_mail
read_from_check 2 "[attachment: report.pdf," "a multipart message shows its text and names its attachment"
contains "$(area | tr '\n' ' ')" "[attachment: report.pdf, application/pdf, 48 KB]" ||
  fail "the attachment is not named with its type and size: $(area | tr '\n' '|')"
contains "$(area)" "Here is the report." || fail "the multipart message's text part is not shown"
to_new_mail
read_from_check 3 "This text came in base64." "a base64 body is decoded"
to_new_mail
read_from_check 4 "Café ok." "a quoted-printable body is decoded, its soft breaks joined"

# --- Delete asks first, focus on No; Yes deletes with DELE and QUIT ---
to_new_mail
read_from_check 5 "Schöne Grüße!" "a UTF-8 body is shown in the screen's characters"
press Down Enter  # Delete
if wait_for "pane_says 'Delete this message?'"; then
  press Enter  # No
  if wait_for "! pane_says 'Delete this message?'" && [ "$(find "$work/mail/ann/Maildir" -type f -path '*/cur/*' | wc -l)" -eq 23 ]; then
    pass "Delete asks first, and Enter on its No keeps the message"
  else
    fail "No in the Delete dialog did not keep the message"
  fi
  press Enter
  wait_for "pane_says 'Delete this message?'" || fail "Delete did not ask again"
  press Left Enter  # Yes
  if wait_for 'status_is "Message deleted"' 300 && [ "$(find "$work/mail/ann/Maildir" -type f \( -path '*/cur/*' -o -path '*/new/*' \) | wc -l)" -eq 22 ] &&
    ! grep -rqs "Grüße aus Köln" "$work/mail/ann/Maildir/cur" "$work/mail/ann/Maildir/new"; then
    pass "Yes deletes the message on the server and the status says \"Message deleted\""
  else
    fail "Yes did not delete the message (status \"$(status_text)\")"
  fi
  [ -z "$(row_text 5)" ] && [ "$(row_text 0)" = "${expected[0]}" ] ||
    fail "the deleted message's row is not gone (rows 0 and 5: \"$(row_text 0)\", \"$(row_text 5)\")"
  # The messages above the deleted one are one lower now: row 0 is message 22.
  press Up Up Up Up Up Up Up Up
  read_row 0
  if wait_for '[ "$(area_row 0)" = "Line 0001: the long message goes on" ]'; then
    pass "after a deletion a row still reads its own message"
  else
    fail "after a deletion row 0 reads \"$(area_row 0)\" (status \"$(status_text)\")"
  fi
  to_new_mail
  press Enter
else
  fail "Delete did not ask"
fi

# --- 995, TLS from the first byte ---
set_entry 3 "$server:995"
press Up Up Up Up Up Up Up Up
check
status_is "Mailbox has 22 messages" && pass "995: the status says \"Mailbox has 22 messages\"" ||
  fail "995: the status says \"$(status_text)\""

# --- Refusals ---
set_entry 1 "wrong"
check
status_is "Login refused" && pass "a wrong password: \"Login refused\"" || fail "a wrong password: \"$(status_text)\""
set_entry 1 "secret"
set_entry 2 "empty"
check
status_is "No messages" && pass "a mailbox of 0: \"No messages\"" || fail "a mailbox of 0: \"$(status_text)\""
set_entry 3 "$server:1110"
# What goes over the line, captured: the password must not be in it.
in_ns tcpdump -U -i "$dev" -s0 -w "$work/no-tls.pcap" >/dev/null 2>&1 &
capture=$!
wait_for "[ -s '$work/no-tls.pcap' ]" 30
check
sleep 1
kill "$capture" 2>/dev/null
wait "$capture" 2>/dev/null
if status_is "Server has no TLS; password not sent" && ! grep -qE "^1110 (USER|PASS)" "$work/transcript" &&
  ! grep -q "secret" "$work/transcript" && grep -q "STLS" "$work/no-tls.pcap" && ! grep -qa "secret" "$work/no-tls.pcap"; then
  pass "a server without STLS: the password is not sent, and the status says so"
else
  fail "a server without STLS: \"$(status_text)\", the server got: $(tr '\n' '|' <"$work/transcript")"
fi
set_entry 3 "$peer"
check
status_is "Name does not match the certificate" && pass "the certificate is checked against the address typed" ||
  fail "a server name not in the certificate: \"$(status_text)\""
set_entry 3 "$server:1130"
check
status_is "Certificate not trusted" && pass "a self-signed certificate after STLS: \"Certificate not trusted\"" ||
  fail "a self-signed certificate: \"$(status_text)\""
! grep -qE "^1130 (USER|PASS)" "$work/transcript" || fail "the server with the untrusted certificate got a login"
set_entry 3 "$server:1120"
check
status_is "Mailbox has 1 message" || fail "the closing server's list: \"$(status_text)\""
read_row 0
if down_until "Cut line 0120" "Connection lost; message cut short" 40; then :; fi
if wait_for 'status_is "Connection lost; message cut short"' 100 && contains "$(area)" "Cut line"; then
  pass "a server that closes in the middle of a message: what was shown stays, the status says so"
else
  fail "the cut message: status \"$(status_text)\", the area shows $(area | tr '\n' '|')"
fi
to_new_mail
press Enter Up Up Up Up Up Up Up Up
set_entry 3 ""
check
status_is "No incoming server set" && pass "no server: \"No incoming server set\"" || fail "no server: \"$(status_text)\""

press 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program"
in_ns doveadm -c "$work/dovecot.conf" stop 2>/dev/null
summary
