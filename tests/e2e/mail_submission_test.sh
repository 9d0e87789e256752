#!/usr/bin/env bash
# Mail submission as a provider's user sends it, driven only by keys: pelorax
# under tmux with COM1 on a TUN device in a network namespace of its own,
# where dovecot's submission service takes mail on 587 (STARTTLS) and 465
# (TLS from the first byte) with a certificate of a CA the test makes (given
# with --ca-file), logs the user in, and relays to the test's own SMTP server,
# which keeps what it gets. A second dovecot, on an address of its own, shows
# a self-signed certificate; a careless server offers AUTH without STARTTLS. tcpdump records the
# line throughout: the password never crosses it in the clear.
# With "figures" it runs at 9600 baud instead and prints the bytes and
# seconds of a submission (the login and a short mail) beside the same mail
# in the clear on port 25.
# Usage: mail_submission_test.sh PATH-TO-PELORAX [figures] (as root; skipped otherwise)
set -uo pipefail

bin=${1:?usage: mail_submission_test.sh PATH-TO-PELORAX [figures]}
mode=${2:-test}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the submission end-to-end test needs root (a network namespace and a TUN device)"
  exit 77
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # Debian's, with aiosmtpd
for tool in tmux ip ss dnsmasq openssl tcpdump dovecot /usr/lib/dovecot/submission "$python"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
"$python" -c "import aiosmtpd" 2>/dev/null || { echo "FAIL: python3-aiosmtpd is not installed"; exit 1; }

export LC_ALL=C.UTF-8
ns="pelorax-sub-$$"
socket="pelorax-sub-$$"
dev=sub0 peer=10.0.13.1 own=10.0.13.2
untrusted=10.0.13.3  # the second dovecot's, on the namespace's loopback device
work=$(mktemp -d /tmp/pelorax-sub-$$.XXXXXX)
chmod 755 "$work"
session=submit
what="mail submission"
budget=280
password=Tr0ub4dor-secret
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"

# The e-mail window's status line: row 23 from column 2, 38 wide. The setup
# window's entries show their text from column 7: the server on row 9.
status_text() { cells 23 2 38 | trimmed; }
status_is() { [ "$(status_text)" = "$1" ]; }
relayed_count() { find "$work/relayed" -name '*.eml' 2>/dev/null | wc -l; }

# --- Certificates, the namespace and its servers ---
"$here/https/make_certs.sh" "$work" || { echo "FAIL: the certificates could not be made"; exit 1; }
openssl req -x509 -new -key "$work/ec.key" -subj "/CN=untrusted.brs.test" \
  -addext subjectAltName=DNS:untrusted.brs.test -days 20 -out "$work/untrusted.pem" >/dev/null 2>&1 ||
  { echo "FAIL: the self-signed certificate could not be made"; exit 1; }
mkdir -p "$work/home" "$work/relayed"
chown nobody "$work/home"
printf 'ann:{PLAIN}%s\n' "$password" >"$work/users"
make_namespace "$dev" "$peer" "$own"
in_ns ip addr add "$untrusted/32" dev lo || { echo "FAIL: cannot add $untrusted in $ns"; exit 1; }
dovecot_conf() {
  local name=$1 address=$2 cert=$3
  sed -e "s|@DIR@|$work|g" -e "s|@NAME@|$name|g" -e "s|@LISTEN@|$address|g" -e "s|@PEER@|$peer|g" \
    -e "s|@CERT@|$cert|g" -e "s|@KEY@|$work/ec.key|g" -e "s|@STARTTLS_PORT@|587|g" -e "s|@TLS_PORT@|465|g" \
    "$here/mail/dovecot-submission.conf" >"$work/$name.conf"
  mkdir -p "$work/$name"
  echo "$work/$name.conf"
}
start_server dovecot -F -c "$(dovecot_conf dovecot "$peer" "$work/ec.pem")"
start_server dovecot -F -c "$(dovecot_conf untrusted "$untrusted" "$work/untrusted.pem")"
server_log=peers.log start_server "$python" "$here/mail/submission_peers.py" "$peer" "$work"
start_server dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts --user=root --group=root \
  --listen-address="$peer" --bind-interfaces --port=53 --address=/brs.test/"$peer" \
  --address=/untrusted.brs.test/"$untrusted" --pid-file="$work/dnsmasq.pid"
server_log=tcpdump.log start_server tcpdump -i "$dev" -U -s 0 -w "$work/line.pcap"
for at in "$peer:587" "$peer:465" "$untrusted:587" "$untrusted:465" "$peer:2525" "$peer:25" "$peer:2587" "$peer:53"; do
  wait_for "contains \"\$(in_ns ss -Hlntu)\" \"$at \"" || give_up "nothing listens on $at"
done
wait_for '[ -s "$work/line.pcap" ]' 30  # tcpdump has written its file's header

# --- The program, with the test's CA among its anchors ---
line_option=--fast-line
[ "$mode" = figures ] && line_option=""  # the line at the system's 9600 baud
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }
t new-session -d -s "$session" -x 90 -y 30 \
  "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=tun:$dev $line_option --ca-file='$work/ca.pem'; echo \"EXIT=\$?\"; sleep 60" ||
  { echo "FAIL: tmux session did not start"; exit 1; }
wait_for '[ "$(cells 0 72 7)" = Desktop ]' || give_up "no desktop"
set_tcpip "$own" "$peer"

# --- The setup: sender, the submission port, the user name and password ---
press F1 Right
wait_for 'cells 1 0 40 | grep -qF "Web browser"' || give_up "no Programs menu"
press Down Enter  # "E-mail"
wait_for "pane_says '[E-mail setup]'" || give_up "the first start did not show the setup"
type_text "Ann Example <ann@example.org>"
press Enter Down
type_text "secure.brs.test:587"
press Enter Down Down
type_text "ann"
press Enter Down
type_text "$password"
press Enter
pane_says "$password" && fail "the password shows on the screen"
press Down Enter  # Ok
wait_for "pane_says '[E-mail]' && ! pane_says '[E-mail setup]'" || give_up "Ok did not bring the e-mail window"

# --- A short message ---
subject="Submitted over TLS"
body_line="Sent through the submission port."
type_text "bob@example.net"
press Enter Down Down  # past Cc
type_text "$subject"
press Enter Down
type_text "$body_line"
press Escape Down  # on Send

# Send pressed from the e-mail window (the focus on Send): whether the status
# comes to `status` within `limit` tenths of a second; the seconds from the
# key to it in `elapsed`. A status the line shows already must first give
# way to "Sending message...": at 9600 baud that lasts seconds, and the
# cases at full speed follow each other with different statuses.
elapsed=0
send_and_wait() {
  local status=$1 limit=${2:-200} start old
  old=$(status_text)
  start=$(date +%s.%N)
  press Enter
  if [ "$old" = "$status" ] && ! wait_for "! status_is '$old'" 50; then
    return 1
  fi
  if wait_for "status_is '$status'" "$limit"; then
    elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    return 0
  fi
  return 1
}

# The setup's entry `ups` rows above Ok (4: the server, 1: the password)
# typed afresh; back on Send in the e-mail window.
set_entry() {
  local ups=$1 text=$2 i
  press F1
  wait_for 'cells 1 0 40 | grep -qE "Setup|Web browser"' || { fail "F1 opened no menu"; return 1; }
  cells 1 0 40 | grep -qF "Setup" || press Right
  wait_for 'cells 1 0 40 | grep -qF "Setup"' || { fail "no E-mail menu"; return 1; }
  press Enter  # "Setup"; its focus is still on Ok
  wait_for "pane_says '[E-mail setup]'" || { fail "no setup window"; return 1; }
  for ((i = 0; i < ups; i++)); do press Up; done
  press Enter C-u
  type_text "$text"
  press Enter
  for ((i = 0; i < ups; i++)); do press Down; done
  press Enter
  wait_for "! pane_says '[E-mail setup]'" || { fail "Ok did not close the setup"; return 1; }
}

# What the relay kept last: its envelope and text, checked as the user typed it.
check_relayed() {
  local what=$1 count=$2
  if wait_for "[ \"\$(relayed_count)\" -ge $count ]" 50 && "$python" - "$work/relayed/$count" "$subject" "$body_line" <<'PY'
import email, email.policy, json, sys
base, subject, line = sys.argv[1:]
envelope = json.load(open(base + ".json"))
m = email.message_from_bytes(open(base + ".eml", "rb").read(), policy=email.policy.strict)
body = m.get_content().replace("\r\n", "\n").rstrip("\n")
print(envelope, m["Subject"], repr(body))
ok = (envelope["mail_from"] == "ann@example.org" and envelope["rcpt_tos"] == ["bob@example.net"]
      and str(m["Subject"]) == subject and body == line and "ann@example.org" in str(m["From"]))
sys.exit(0 if ok else 1)
PY
  then
    pass "$what: the relay has the message as typed"
  else
    fail "$what: the relay has no message $count as typed"
  fi
}

# The bytes of the line's datagrams to and from `port` since the capture began.
line_bytes() {
  "$python" - "$work/line.pcap" "$1" <<'PY'
import struct, sys
path, port = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
at, total = 24, 0
while at + 16 <= len(data):
    _, _, caught, length = struct.unpack("<IIII", data[at:at + 16])
    packet = data[at + 16:at + 16 + caught]
    at += 16 + caught
    if len(packet) < 24 or packet[9] != 6:
        continue
    ihl = (packet[0] & 15) * 4
    ports = struct.unpack(">HH", packet[ihl:ihl + 4])
    if port in ports:
        total += length
print(total)
PY
}

if [ "$mode" = figures ]; then
  # The same short mail three times: submitted with the login on 587 and on
  # 465, then in the clear on port 25 of the relay itself.
  figure() {
    local label=$1 port=$2
    send_and_wait "SMTP done" 600 || give_up "$label did not end with \"SMTP done\" ($(status_text))"
    sleep 2  # QUIT and the close
    echo "FIGURE: $label: $(line_bytes "$port") bytes of IP datagrams both ways, $elapsed s from Send to \"SMTP done\""
  }
  figure "on 587 (STARTTLS, ECDSA P-256, AUTH PLAIN, a one-line mail)" 587
  set_entry 4 "secure.brs.test:465"
  figure "on 465 (TLS from the first byte, AUTH PLAIN)" 465
  set_entry 4 "$peer:25"
  figure "on port 25 in the clear, no login" 25
  summary
fi

# --- On 587: STARTTLS, the login, the mail ---
if send_and_wait "SMTP done"; then
  pass "on 587 with STARTTLS and a login: \"SMTP done\" (${elapsed} s)"
else
  fail "on 587: the status says \"$(status_text)\", not \"SMTP done\""
fi
check_relayed "on 587" 1
grep -qE "submission-login: Info: Login: user=<ann>, method=PLAIN, .*, TLS," "$work/dovecot.log" &&
  pass "dovecot logged ann in with PLAIN over TLS" || fail "dovecot's log has no login of ann over TLS"

# --- A wrong password ---
set_entry 1 "not-the-password"
if send_and_wait "Login refused (535)"; then
  pass "a wrong password: \"Login refused (535)\""
else
  fail "a wrong password: the status says \"$(status_text)\""
fi
sleep 1
[ "$(relayed_count)" -eq 1 ] && pass "nothing was relayed for the refused login" || fail "a message went on without a login"
set_entry 1 "$password"

# --- On 465: TLS from the first byte ---
set_entry 4 "secure.brs.test:465"
if send_and_wait "SMTP done"; then
  pass "on 465 with TLS from the first byte: \"SMTP done\" (${elapsed} s)"
else
  fail "on 465: the status says \"$(status_text)\", not \"SMTP done\""
fi
check_relayed "on 465" 2

# --- A certificate of no known CA, on both ports (another status between
# them, so that each is seen to come) ---
untrusted_case() {
  set_entry 4 "untrusted.brs.test:$1"
  if send_and_wait "Certificate not trusted"; then
    pass "an untrusted certificate on $1: \"Certificate not trusted\""
  else
    fail "an untrusted certificate on $1: the status says \"$(status_text)\""
  fi
}
untrusted_case 465

# --- A server that offers AUTH but no STARTTLS: nothing of the login goes ---
set_entry 4 "secure.brs.test:2587"
if send_and_wait "Server has no TLS; password not sent"; then
  pass "a server without STARTTLS: \"Server has no TLS; password not sent\""
else
  fail "a server without STARTTLS: the status says \"$(status_text)\""
fi
[ ! -e "$work/clear-auth" ] && pass "the server without STARTTLS heard no AUTH" ||
  fail "the server without STARTTLS heard AUTH $(tr '\n' ' ' <"$work/clear-auth")"

untrusted_case 587

# --- The line as tcpdump saw it: the dialogue with the careless server in
# the clear, and no password, nor its base64 alone or in a PLAIN line ---
sleep 1
if "$python" - "$work/line.pcap" "$password" <<'PY'
import base64, sys
data = open(sys.argv[1], "rb").read()
password = sys.argv[2].encode()
forms = [password, base64.b64encode(password), base64.b64encode(b"\0ann\0" + password),
         base64.b64encode(b"\0ann\0not-the-password"), b"not-the-password"]
found = [f for f in forms if f in data]
clear = b"EHLO [10.0.13.2]" in data and b"QUIT" in data  # the capture sees what goes in the clear
print("found:", found, "clear dialogue seen:", clear, "bytes:", len(data))
sys.exit(0 if clear and not found else 1)
PY
then
  pass "the capture of the line holds the dialogues in the clear but no password in any form"
else
  fail "the capture of the line shows a password, or missed the clear dialogue"
fi

press 'C-\'
wait_for "pane_says EXIT=0" || fail "Ctrl-\\ did not end the program"
summary
