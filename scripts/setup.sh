#!/usr/bin/env bash
# Installs the Debian packages that building and running (`setup.sh run`),
# building and booting the real PC's image (`setup.sh pc`) or testing
# (`setup.sh test`, which includes the PC's) need. As root it installs what is missing with
# apt-get; otherwise it names the command to run.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libslirp-dev)
if [ "${1:-test}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev tmux iputils-ping)
  # The benchmarks' instruction counts (scripts/bench.sh).
  packages+=(valgrind)
  # The fuzz targets: clang with its libFuzzer runtime.
  packages+=(clang libclang-rt-14-dev)
  # The peers of the end-to-end tests, each started by its test in a network
  # namespace of its own: name server, web server, echo server, telnet server,
  # and the tools that make the namespace and its TUN device.
  packages+=(dnsmasq-base nginx-light socat inetutils-telnetd iproute2)
  # The e-mail test's mail server, its scripted servers and the zone it runs
  # in; python3 is also the browser test's second web server (http.server).
  packages+=(opensmtpd python3 python3-aiosmtpd tzdata)
  # Tiny peer windows and lost packets in the TCP tests and benchmarks
  # (nftables), the count of retransmissions on the wire (tcpdump) and a
  # delaying switch for the benchmarks (vde).
  packages+=(nftables tcpdump vde-switch vde-wirefilter)
fi

if [ "${1:-test}" = "test" ] || [ "${1:-test}" = "pc" ]; then
  # The real PC's image: g++ for 32-bit code, GRUB and xorriso for the
  # bootable CD image, QEMU to boot it.
  packages+=(g++-multilib grub-pc-bin grub-common xorriso mtools qemu-system-x86)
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
  # The policy is removed on every way out (a failed install, an interrupt):
  # one left behind would silently keep every service of the machine from
  # starting.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    trap 'exit 130' INT TERM HUP
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The telnet server's package enables telnet in the machine's inetd; the
  # tests start telnetd themselves, inside their own namespace.
  if command -v update-inetd >/dev/null && grep -qs '^telnet' /etc/inetd.conf; then
    update-inetd --disable telnet
  fi
  # Nor does the mail server start with the machine: the e-mail test runs it
  # in a namespace of its own.
  if dpkg-query -W -f='${Status}' opensmtpd 2>/dev/null | grep -q 'install ok installed'; then
    command -v deb-systemd-helper >/dev/null && { deb-systemd-helper disable opensmtpd.service >/dev/null 2>&1 || true; }
    command -v update-rc.d >/dev/null && { update-rc.d opensmtpd disable >/dev/null 2>&1 || true; }
  fi
else
  echo "Pelorax needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
