#!/usr/bin/env bash
# The real program in a real terminal: starts the pelorax binary under tmux and
# checks what a user sees and what the keys do.
# Usage: terminal_test.sh PATH-TO-PELORAX
set -uo pipefail

bin=${1:?usage: terminal_test.sh PATH-TO-PELORAX}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

socket="pelorax-e2e-$$"
ns="pelorax-e2e-terminal-$$"  # made only for the first session, as root
work=$(mktemp -d)
failures=0
echo_pid=""  # the first session's echo server
cleanup() {
  local path
  path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null)
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$path" ] && rm -f "$path"
  if [ -n "$echo_pid" ]; then
    kill -TERM "$echo_pid" 2>/dev/null
    wait "$echo_pid" 2>/dev/null
  fi
  ip netns list 2>/dev/null | grep -qw "$ns" && ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server runs in a UTF-8 locale, so that it keeps the glyphs it is sent.
t() { LC_ALL=C.UTF-8 tmux -L "$socket" "$@"; }

pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  if [ -n "${2:-}" ]; then
    echo "---- pane $2 ----"
    t capture-pane -p -t "$2" 2>/dev/null
    echo "-------------------"
  fi
  failures=$((failures + 1))
}

# Keys one by one into a session, as a user presses them.
keys() {
  local session=$1 key
  shift
  for key in "$@"; do t send-keys -t "$session" "$key"; done
}

# Row `row` (0 = top) of the pane as the user sees it.
row_of() { t capture-pane -p -t "$1" 2>/dev/null | sed -n "$(($2 + 1))p"; }
# Characters `from` (0 = left) for `count` of a row, without trailing spaces;
# counted as characters, the frames being more than one byte each.
cells_of() {
  local LC_ALL=C.UTF-8 line
  line=$(row_of "$1" "$2")
  line=${line:$3:$4}
  printf '%s' "${line%"${line##*[! ]}"}"
}

# Waits at most 10 s, looking every 0.1 s, until `condition` (a shell command)
# holds.
wait_for() {
  local condition=$1 i
  for ((i = 0; i < 100; i++)); do
    eval "$condition" && return 0
    sleep 0.1
  done
  return 1
}

# Row 0 holds the menu bar with "Desktop" in columns 72-78.
desktop_shown() { [ "$(row_of "$1" 0 | cut -c73-79)" = "Desktop" ]; }
# The menu bar open at its first menu, the system menu: "About" in row 1 from
# column 0.
menu_open() { [ "$(row_of "$1" 1 | cut -c1-5)" = "About" ]; }
pane_says() { t capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }

# Starts the program in a new session of the given size, with the options
# that follow. A shell around it records the terminal's modes before and
# after, and the exit status.
start() {
  local name=$1 width=$2 height=$3
  shift 3
  t new-session -d -s "$name" -x "$width" -y "$height" \
    "stty -g > '$work/$name.before'; echo 'Before Pelorax.'; env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' $*; echo \"EXIT=\$?\";
     stty -g > '$work/$name.after'; sleep 60" || return 1
}

# --- The command line, without a terminal ---
if out=$("$bin" --help 2>&1) && echo "$out" | grep -qF -- "--help" && echo "$out" | grep -qF 'Ctrl-\'; then
  pass "--help prints the options and the keys and exits 0"
else
  fail "--help: exit status or text wrong: $out"
fi
out=$("$bin" --no-such-option 2>&1 >/dev/null)
status=$?
if [ "$status" -eq 2 ] && echo "$out" | grep -qF "unknown option '--no-such-option'"; then
  pass "an unknown option is an error with exit status 2"
else
  fail "unknown option: status $status, message: $out"
fi

# --- The desktop in a 90 x 30 terminal ---
t -f /dev/null start-server \; set-option -g exit-empty off || { echo "FAIL: tmux server did not start"; exit 1; }
# Sessions that need no network take COM1 on a pseudo-terminal: the default
# user-mode line would reach the real network from outside a namespace.
start desk 90 30 "--com1=pty" || { echo "FAIL: tmux session did not start"; exit 1; }

if wait_for "desktop_shown desk"; then pass "the menu bar shows Desktop at columns 72-78"; else fail "no menu bar" desk; fi

t send-keys -t desk F1
if wait_for "menu_open desk"; then pass "F1 opens the menu bar"; else fail "F1 did not open the menu" desk; fi
t send-keys -t desk F1
if wait_for "! menu_open desk"; then pass "F1 again closes it"; else fail "F1 did not close the menu" desk; fi

# In raw mode these are characters for the machine: none stops the program or
# freezes its output.
t send-keys -t desk C-c C-z C-s
t send-keys -t desk Escape 1
if wait_for "menu_open desk"; then pass "Escape then 1 opens it too (after Ctrl-C, Ctrl-Z, Ctrl-S)"; else fail "Escape 1 did not open the menu" desk; fi
t send-keys -t desk Escape 1
if wait_for "! menu_open desk"; then pass "Escape then 1 closes it again"; else fail "Escape 1 did not close the menu" desk; fi

# Left from the system menu reaches the desktop menu: "(No windows)" in row 1
# from column 64. The fourth icon, the launcher's telnet client, opens its window.
desktop_menu_open() { [ "$(row_of "$1" 1 | cut -c65-76)" = "(No windows)" ]; }
t send-keys -t desk F1
t send-keys -t desk Left
if wait_for "desktop_menu_open desk"; then pass "Left from the system menu opens the desktop menu"; else fail "Left did not reach the desktop menu" desk; fi
t send-keys -t desk F1
if wait_for "! desktop_menu_open desk"; then pass "F1 closes the desktop menu"; else fail "F1 did not close the desktop menu" desk; fi
t send-keys -t desk Down
t send-keys -t desk Down
t send-keys -t desk Down
t send-keys -t desk Enter
if wait_for "pane_says desk '[Simple telnet]'"; then pass "Enter on the Telnet client icon opens its window"; else fail "no telnet window" desk; fi

t send-keys -t desk 'C-\'
if wait_for "pane_says desk EXIT=0"; then
  pass "Ctrl-\\ switches the machine off: the program exits with status 0"
else
  fail "Ctrl-\\ did not end the program" desk
fi
if wait_for "[ -s '$work/desk.after' ]" && cmp -s "$work/desk.before" "$work/desk.after"; then
  pass "the terminal's modes are as they were before"
else
  fail "the terminal's modes were not restored"
fi
if pane_says desk "Before Pelorax."; then
  pass "the shell's screen is back, with what was printed before the start"
else
  fail "the screen from before the start is not back" desk
fi

# --- A terminal too small, then resized both ways ---
start small 60 20 "--com1=pty"
if wait_for "pane_says small 'needs a terminal of at least 80 x 25' && pane_says small 'this one is 60 x 20'"; then
  pass "a 60 x 20 terminal shows the size message"
else
  fail "no size message in a 60 x 20 terminal" small
fi
t resize-window -t small -x 90 -y 30
if wait_for "desktop_shown small"; then pass "enlarged to 90 x 30 it shows the desktop"; else fail "no desktop after enlarging" small; fi
t resize-window -t small -x 79 -y 30
if wait_for "pane_says small 'this one is 79 x 30'"; then
  pass "shrunk to 79 x 30 it shows the message again"
else
  fail "no size message after shrinking" small
fi

# --- Keys typed while the size message shows are dropped ---
start blind 60 20 "--com1=pty:$work/blind-com1"
wait_for "pane_says blind 'this one is 60 x 20'"
keys blind F1 Down Down Enter  # "TCP/IP conf", had the keys gone through
t send-keys -t blind -l '10.0.0.1'
sleep 0.5
t resize-window -t blind -x 90 -y 30
if wait_for "desktop_shown blind" && sleep 0.5 && ! pane_says blind '[TCP/IP config]' && ! menu_open blind; then
  pass "keys typed while the terminal was too small did not reach the desktop"
else
  fail "keys typed blind reached the desktop" blind
fi
keys blind F1
if wait_for "menu_open blind"; then pass "enlarged, the keys reach the desktop again"; else fail "no keys after enlarging" blind; fi
keys blind 'C-\'

# --- Home and End whatever TERM says ---
# tmux sends its own forms of Home and End ("ESC [ 1 ~", "ESC [ 4 ~"); with
# TERM=xterm-256color ncurses expects others and hands the bytes over one by
# one, and the key decoder must still know them. The own address entry of
# TCP/IP conf shows its text from column 17 of row 10.
for term in "" xterm-256color; do
  name=home${term:+-other}
  said=${term:-the pane\'s own}
  t new-session -d -s "$name" -x 90 -y 30 \
    "env ${term:+TERM=$term} LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --com1=pty; echo \"EXIT=\$?\"; sleep 60"
  wait_for "desktop_shown $name"
  keys "$name" F1 Down Down Enter  # "TCP/IP conf"
  wait_for "pane_says $name '[TCP/IP config]'"
  t send-keys -t "$name" -l '2.3.4'
  keys "$name" Home
  t send-keys -t "$name" -l '1'
  keys "$name" End
  t send-keys -t "$name" -l '5'
  if wait_for '[ "$(cells_of "$name" 10 17 16)" = 12.3.45 ]'; then
    pass "Home and End edit an entry with TERM=$said"
  else
    fail "Home and End did not work with TERM=$said" "$name"
  fi
  keys "$name" 'C-\'
done

# --- A terminal that cannot show the screen is refused ---
t new-session -d -s dumb -x 90 -y 30 "env TERM=dumb '$bin' --com1=pty; echo \"EXIT=\$?\"; sleep 60"
if wait_for "pane_says dumb EXIT=1" && pane_says dumb "pelorax: the terminal type 'dumb' cannot show the screen"; then
  pass "TERM=dumb is refused with a message and exit status 1"
else
  fail "TERM=dumb was not refused" dumb
fi

# --- The default line: a first session needs nothing set up ---
# User-mode networking would reach the real network: the program runs in a
# network namespace of this test's own, with its loopback alone, where an echo
# server listens; the line's 10.0.2.2 is that loopback.
if [ "$(id -u)" -ne 0 ] || ! command -v socat >/dev/null; then
  echo "SKIP: the first session needs root (a network namespace) and socat"
elif ! ip netns add "$ns" || ! ip -n "$ns" link set lo up; then
  fail "the network namespace $ns could not be made"
else
  ip netns exec "$ns" socat TCP-LISTEN:7777,bind=127.0.0.1,reuseaddr,fork PIPE 2>/dev/null &
  echo_pid=$!
  t new-session -d -s first -x 90 -y 30 \
    "ip netns exec '$ns' env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin'; echo \"EXIT=\$?\"; sleep 60"
  wait_for "desktop_shown first"
  keys first Down Enter  # the TCP/IP conf icon
  # The window's entries show their text from column 17 of rows 10 and 12.
  if wait_for '[ "$(cells_of first 10 17 16)" = 10.0.2.15 ]' && [ "$(cells_of first 12 17 16)" = 10.0.2.3 ]; then
    pass "with the default line TCP/IP conf shows 10.0.2.15 and 10.0.2.3 already set"
  else
    fail "the default line's addresses are not set at start" first
  fi
  keys first F1 Right Down Down Enter  # Programs, Telnet client
  wait_for "pane_says first '[Simple telnet]'"
  t send-keys -t first -l '10.0.2.2'
  keys first Enter Down
  t send-keys -t first -l '7777'
  keys first Enter Down Enter  # Connect
  # The telnet window's status line is row 22 from column 1, its text area
  # rows 11 to 20.
  if wait_for '[ "$(cells_of first 22 1 38)" = Connected ]'; then
    pass "the telnet client connects with nothing typed into TCP/IP conf"
  else
    fail "no connection in the first session" first
  fi
  keys first Down
  t send-keys -t first -l 'first session'
  keys first Enter  # Enter in the line entry sends it
  echoed() { for ((r = 11; r <= 20; r++)); do cells_of first "$r" 1 38; echo; done | grep -cx 'first session'; }
  if wait_for '[ "$(echoed)" -ge 2 ]'; then
    pass "a line sent comes back from the echo server"
  else
    fail "the line did not come back" first
  fi
  keys first 'C-\'
fi

# --- SIGTERM restores the terminal too ---
pid=$(pgrep -P "$(t display-message -p -t small '#{pane_pid}')" 2>/dev/null | head -n1)
if [ -n "$pid" ] && kill -TERM "$pid" && wait_for "pane_says small EXIT=143"; then
  if wait_for "[ -s '$work/small.after' ]" && cmp -s "$work/small.before" "$work/small.after"; then
    pass "SIGTERM ends the program and restores the terminal"
  else
    fail "SIGTERM left the terminal's modes changed"
  fi
else
  fail "SIGTERM did not end the program" small
fi

# --- A crash restores the terminal, then goes on to the signal's own action ---
start crash 90 30 "--com1=pty"
wait_for "desktop_shown crash"
pid=$(pgrep -P "$(t display-message -p -t crash '#{pane_pid}')" 2>/dev/null | head -n1)
if [ -n "$pid" ] && kill -SEGV "$pid" && wait_for "pane_says crash EXIT= && ! pane_says crash EXIT=0"; then
  if wait_for "[ -s '$work/crash.after' ]" && cmp -s "$work/crash.before" "$work/crash.after"; then
    pass "a crash (SIGSEGV) ends the program and restores the terminal"
  else
    fail "a crash left the terminal's modes changed"
  fi
else
  fail "SIGSEGV did not end the program" crash
fi

# --- COM1: a line that cannot be opened is said plainly, before the desktop ---
start noline 160 30 --com1=/dev/pelorax-no-such-port
if wait_for "pane_says noline EXIT=1" &&
  pane_says noline "pelorax: COM1: cannot open the serial device /dev/pelorax-no-such-port: No such file or directory" &&
  ! desktop_shown noline; then
  pass "a missing serial device ends the program with status 1 and a message"
else
  fail "a missing serial device was not reported" noline
fi

# --- COM1 on a pseudo-terminal: its path is printed before the desktop ---
start ptyline 90 30 "--com1=pty:$work/com1"
if wait_for "desktop_shown ptyline" && [ -L "$work/com1" ] && readlink "$work/com1" | grep -q '^/dev/pts/[0-9]*$'; then
  pass "--com1=pty:LINK links a pseudo-terminal while the desktop runs"
else
  fail "no link to a pseudo-terminal" ptyline
fi
pts=$(readlink "$work/com1" 2>/dev/null)
t send-keys -t ptyline 'C-\'
if wait_for "pane_says ptyline EXIT=0" && pane_says ptyline "pelorax: COM1 is the pseudo-terminal $pts" &&
  [ ! -e "$work/com1" ]; then
  pass "the pseudo-terminal's path was printed above the desktop, and the link goes at the end"
else
  fail "the pseudo-terminal's path was not printed, or the link stayed" ptyline
fi

# --- Every signal that ends the program gives the terminal back and removes the link ---
for sig in USR1 ALRM; do
  name="sig$sig"
  start "$name" 90 30 "--com1=pty:$work/$name.link"
  code=$((128 + $(kill -l "$sig")))
  pid=""
  wait_for "desktop_shown $name" && pid=$(pgrep -P "$(t display-message -p -t "$name" '#{pane_pid}')" 2>/dev/null | head -n1)
  if [ -n "$pid" ] && [ -L "$work/$name.link" ] && kill "-$sig" "$pid" && wait_for "pane_says $name EXIT=$code"; then
    if wait_for "[ -s '$work/$name.after' ]" && cmp -s "$work/$name.before" "$work/$name.after" &&
      pane_says "$name" "Before Pelorax." && [ ! -e "$work/$name.link" ]; then
      pass "SIG$sig ends the program, restores the terminal and removes the pty's link"
    else
      fail "SIG$sig left the terminal changed or the link behind" "$name"
    fi
  else
    fail "SIG$sig did not end the program" "$name"
  fi
done

# --- COM1 listening on the loopback: peers that go away leave the desktop up ---
port=$((40000 + $$ % 20000))
start listen 90 30 "--com1=listen:127.0.0.1:$port"
if wait_for "desktop_shown listen"; then
  for round in 1 2; do
    # A peer that connects, says a few bytes and goes at once.
    printf 'peer %s\300' "$round" | timeout 5 socat -u STDIN "TCP:127.0.0.1:$port" 2>/dev/null
    if wait_for "pane_says listen 'went away; waiting for the next one on 127.0.0.1:$port'" &&
      desktop_shown listen && ! pane_says listen EXIT=; then
      pass "listen: peer $round went away, the desktop stays and the line waits"
    else
      fail "listen: peer $round going away was not reported, or ended the program" listen
    fi
    t send-keys -t listen F1 Escape  # the desktop still takes keys
  done
  t send-keys -t listen 'C-\'
  wait_for "pane_says listen EXIT=0" || fail "listen: Ctrl-\\ did not end the program" listen
else
  fail "listen: no desktop" listen
fi

if [ "$failures" -eq 0 ]; then
  echo "All terminal checks passed."
  exit 0
fi
echo "$failures terminal check(s) failed."
exit 1
