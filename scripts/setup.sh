#!/usr/bin/env bash
# Installs the Debian packages that building and running (`setup.sh run`) or
# also testing (`setup.sh test`) need. As root it installs what is missing with
# apt-get; otherwise it names the command to run.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libslirp-dev)
if [ "${1:-test}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev tmux iputils-ping)
  # The fuzz targets: clang with its libFuzzer runtime.
  packages+=(clang libclang-rt-14-dev)
  # The peers of the end-to-end tests, each started by its test in a network
  # namespace of its own: name server, web server, echo server, telnet server,
  # and the tools that make the namespace and its TUN device.
  packages+=(dnsmasq-base nginx-light socat inetutils-telnetd iproute2)
  # The browser's: Python's http.server as a second web server, and Python
  # for the checks of what the pages show.
  packages+=(python3)
  # The benchmarks: callgrind counts the browser's instructions per page byte.
  packages+=(valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The servers are for the tests alone: none of them may start as a service of
  # this machine when its package is installed.
  made_policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    made_policy=1
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ "$made_policy" -eq 0 ] || rm -f /usr/sbin/policy-rc.d
  # The telnet server's package enables telnet in the machine's inetd; the
  # tests start telnetd themselves, inside their own namespace.
  if command -v update-inetd >/dev/null && grep -qs '^telnet' /etc/inetd.conf; then
    update-inetd --disable telnet
  fi
else
  echo "Pelorax needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
