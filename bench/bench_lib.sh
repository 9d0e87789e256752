# The pieces the benchmark scripts that drive the real program share: the
# program under tmux (session "bench" on the socket `socket`), driven by keys
# and read from its screen, and a network namespace `ns` of the script's own,
# ended with everything in it on the way out. Sourced after the script has
# set `ns`, `socket`, `work` (its temporary folder) and `bench_name` (for
# messages); `server_pid`, when set, is a server the script started.
server_pid=

cleanup() {
  local path pids i
  path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null)
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$path" ] && rm -f "$path"
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  if ip netns list 2>/dev/null | grep -qw "$ns"; then
    for ((i = 0; i < 20; i++)); do
      pids=$(ip netns pids "$ns" 2>/dev/null)
      [ -z "$pids" ] && break
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null
      sleep 0.1
    done
    ip netns del "$ns" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

t() { tmux -L "$socket" "$@"; }
in_ns() { ip netns exec "$ns" "$@"; }
screen_text() { t capture-pane -p -t bench 2>/dev/null; }
# Row `row` (0 = top), `count` characters from column `from`.
cells() {
  local line
  line=$(screen_text | sed -n "$(($1 + 1))p")
  printf '%s' "${line:$2:$3}"
}
# At most `tenths` tenths of a second, until the shell command `condition` holds.
wait_until() {
  local condition=$1 tenths=$2 i
  for ((i = 0; i < tenths; i++)); do
    eval "$condition" && return 0
    sleep 0.1
  done
  return 1
}
keys() {
  local key
  for key in "$@"; do t send-keys -t bench "$key"; sleep 0.05; done
}
typed() {
  local i
  for ((i = 0; i < ${#1}; i++)); do t send-keys -t bench -l "${1:i:1}"; sleep 0.02; done
}
die() {
  echo "$bench_name: $1" >&2
  screen_text >&2
  exit 1
}
