#!/usr/bin/env bash
# Measures what an idle desktop costs: starts the program under tmux, lets it
# settle for 5 s, then reads its CPU time (utime + stime from /proc/PID/stat)
# over 30 s and prints the share of one core.
# Usage: scripts/measure_idle_cpu.sh [PATH-TO-PELORAX [SECONDS]]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/release/pelorax}
seconds=${2:-30}
settle=5
[ -x "$bin" ] || { echo "no program at $bin (build it first, e.g. with scripts/run.sh --help)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

socket="pelorax-idle-$$"
cleanup() {
  local path
  path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null) || true
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ -z "$path" ] || rm -f "$path"
}
trap cleanup EXIT

# exec: the pane's process is the program itself.
LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -x 90 -y 30 \
  "exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin'"
pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')

# utime and stime are fields 14 and 15; the name in field 2 may hold spaces, so
# count from the closing parenthesis.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$pid/stat") || { echo "the program (pid $pid) is no longer running" >&2; exit 1; }
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

sleep "$settle"
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
hz=$(getconf CLK_TCK)

awk -v used=$((after - before)) -v hz="$hz" -v s="$seconds" -v bin="$bin" 'BEGIN {
  printf "%s idle: %.2f%% of one core (%d clock ticks of 1/%d s in %d s)\n", bin, 100 * used / (hz * s), used, hz, s
}'
