#!/usr/bin/env bash
# Installs the Debian packages that building and running (`setup.sh run`),
# building and booting the real PC's image (`setup.sh pc`) or testing
# (`setup.sh test`, which includes the PC's) need. As root it installs what is missing with
# apt-get; otherwise it names the command to run. The PC's image also needs
# BearSSL's own sources, which it unpacks from Debian's source package into
# build/bearssl/source (see bearssl_source below).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
set_name=${1:-test}

# BearSSL for the host's build, and the machine's CA bundle, from which the
# build makes the table of trust anchors.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libslirp-dev libbearssl-dev ca-certificates)
if [ "$set_name" = "test" ]; then
  packages+=(openssl libgtest-dev libgmock-dev tmux iputils-ping)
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
  # The POP3 test's server, started by the test in its namespace.
  packages+=(dovecot-pop3d bc)
  # The submission test's server: dovecot's submission service (STARTTLS,
  # TLS and the login), relaying to the test's own SMTP server.
  packages+=(dovecot-submissiond)
  # Tiny peer windows and lost packets in the TCP tests and benchmarks
  # (nftables), the count of retransmissions on the wire (tcpdump) and a
  # delaying switch for the benchmarks (vde).
  packages+=(nftables tcpdump vde-switch vde-wirefilter)
  # A TLS server that ignores the request for small records (Java's own TLS).
  packages+=(openjdk-17-jre-headless)
  # The far end that shell accounts offered: slirp on a pseudo-terminal.
  packages+=(slirp)
fi

pc_image=false
if [ "$set_name" = "test" ] || [ "$set_name" = "pc" ]; then
  pc_image=true
  # The real PC's image: g++ for 32-bit code, GRUB and xorriso for the
  # bootable CD image, QEMU to boot it; dpkg-source (dpkg-dev) unpacks
  # BearSSL's source package.
  packages+=(g++-multilib grub-pc-bin grub-common xorriso mtools qemu-system-x86 dpkg-dev)
fi
if [ "$set_name" = "test" ]; then
  # The second emulator for the PC's image: Bochs with its curses display,
  # its BIOS and VGA BIOS.
  packages+=(bochs bochs-term bochsbios vgabios)
fi

# BearSSL's sources for the PC's image, which compiles them with its own flags
# (Debian's library is built for the host's processor). They are unpacked
# outside the tree's sources, never kept in it.
bearssl_dir="$top/build/bearssl"
bearssl_source="$bearssl_dir/source"

# True when apt has a deb-src entry for some suite.
has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

# Writes a deb-src entry for the machine's Debian suites, made from its deb
# entries (the same mirrors, suites, components and keys).
add_deb_src() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { echo "setup: the machine's Debian suite is not known (/etc/os-release)" >&2; return 1; }
  local out=/etc/apt/sources.list.d/pelorax-deb-src.sources
  {
    # One-line entries: "deb [options] URI SUITE COMPONENTS..."
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v c="$codename" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
        gsub(/^ *\[ *| *\] *$/, "", opts)
        if ($(i + 1) !~ "^" c "(-|$)") next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
        for (j = i + 2; j <= NF && $j !~ /^#/; j++) printf " %s", $j
        printf "\n"
        n = split(opts, o, " ")
        for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) printf "Signed-By: %s\n", substr(o[k], 11)
        printf "\n"
      }' "$f"
    done
    # deb822 stanzas: each one of this suite with Types "deb" again as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v c="$codename" '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && suites ~ "(^| )" c "(-| |$)" && enabled !~ /no/) {
            printf "Types: deb-src\n%s\n\n", body
          }
          types = ""; suites = ""; enabled = ""; body = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); next }
        /^Enabled:/ { enabled = $0 }
        /^Suites:/ { suites = $0; sub(/^Suites:[[:space:]]*/, "", suites) }
        { body = body (body == "" ? "" : "\n") $0 }
        END { flush() }' "$f"
    done
  } > "$out.new"
  if ! grep -q '^Types: deb-src' "$out.new"; then
    rm -f "$out.new"
    echo "setup: no Debian entry for $codename found in /etc/apt to make a deb-src entry from" >&2
    return 1
  fi
  mv "$out.new" "$out"
}

# Unpacks Debian's BearSSL source package into build/bearssl/source.
fetch_bearssl_source() {
  [ -f "$bearssl_source/inc/bearssl.h" ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! has_deb_src; then
    echo "The PC's image needs BearSSL's sources from Debian's source package. As root:" >&2
    echo "  add a deb-src entry for this machine's Debian suite to /etc/apt/sources.list.d/, then apt-get update" >&2
    echo "and then, as any user:" >&2
    echo "  mkdir -p $bearssl_dir && cd $bearssl_dir && apt-get source bearssl && mv bearssl-*/ source" >&2
    return 1
  fi
  if ! has_deb_src; then
    add_deb_src
    apt-get update -qq
  fi
  rm -rf "$bearssl_dir"
  mkdir -p "$bearssl_dir"
  (cd "$bearssl_dir" && apt-get source -qq bearssl >/dev/null 2>"$bearssl_dir/apt-source.log") || {
    # The lists may be older than the entry: one more try after an update.
    [ "$(id -u)" -eq 0 ] && apt-get update -qq
    (cd "$bearssl_dir" && apt-get source -qq bearssl >/dev/null 2>"$bearssl_dir/apt-source.log")
  } || { cat "$bearssl_dir/apt-source.log" >&2; return 1; }
  local unpacked
  unpacked=$(find "$bearssl_dir" -mindepth 1 -maxdepth 1 -type d -name 'bearssl-*' | head -n 1)
  [ -n "$unpacked" ] && [ -f "$unpacked/inc/bearssl.h" ] || { echo "setup: apt-get source bearssl gave no sources" >&2; return 1; }
  mv "$unpacked" "$bearssl_source"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  if $pc_image; then fetch_bearssl_source; fi
  exit 0
fi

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
  # Nor do the mail servers start with the machine: the e-mail tests run them
  # in namespaces of their own.
  for service in opensmtpd dovecot; do
    package=$service
    [ "$service" = dovecot ] && package=dovecot-core
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      command -v deb-systemd-helper >/dev/null && { deb-systemd-helper disable "$service.service" >/dev/null 2>&1 || true; }
      command -v update-rc.d >/dev/null && { update-rc.d "$service" disable >/dev/null 2>&1 || true; }
    fi
  done
  if $pc_image; then fetch_bearssl_source; fi
else
  echo "Pelorax needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
