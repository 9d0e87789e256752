#!/usr/bin/env bash
# The instructions the client executes for one TLS handshake, counted by
# callgrind in bench_handshake_instructions (the image's 386 code in a 32-bit
# Linux program; no network): an ECDSA P-256 chain and an RSA-2048 chain,
# each in full and resumed. The chains are made here with openssl as a
# server of the public web sends them: its certificate and an intermediate
# CA's, under a root the client holds as an anchor.
# Usage: handshake_figures.sh PATH-TO-BENCH_HANDSHAKE_INSTRUCTIONS
set -euo pipefail

bench=${1:?usage: handshake_figures.sh PATH-TO-BENCH_HANDSHAKE_INSTRUCTIONS}
for tool in openssl valgrind; do
  command -v "$tool" >/dev/null || { echo "handshake_figures: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

q() { "$@" >/dev/null 2>&1; }
# chain DIR KIND: root, intermediate and leaf certificates (DER) and the leaf's key.
chain() {
  local dir=$1 kind=$2 name
  mkdir -p "$dir"
  for name in root inter leaf; do
    if [ "$kind" = ec ]; then
      q openssl ecparam -name prime256v1 -genkey -noout -out "$dir/$name.key"
    else
      q openssl genrsa -out "$dir/$name.key" 2048
    fi
  done
  printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >"$dir/ca.ext"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:bench.test\n' >"$dir/leaf.ext"
  q openssl req -x509 -new -key "$dir/root.key" -subj "/O=Pelorax bench/CN=Bench Root $kind" -days 30 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out "$dir/root.pem"
  q openssl req -new -key "$dir/inter.key" -subj "/O=Pelorax bench/CN=Bench Intermediate $kind" -out "$dir/inter.csr"
  q openssl x509 -req -in "$dir/inter.csr" -CA "$dir/root.pem" -CAkey "$dir/root.key" -CAcreateserial -days 30 \
    -sha256 -extfile "$dir/ca.ext" -out "$dir/inter.pem"
  q openssl req -new -key "$dir/leaf.key" -subj "/CN=bench.test" -out "$dir/leaf.csr"
  q openssl x509 -req -in "$dir/leaf.csr" -CA "$dir/inter.pem" -CAkey "$dir/inter.key" -CAcreateserial -days 30 \
    -sha256 -extfile "$dir/leaf.ext" -out "$dir/leaf.pem"
  for name in root inter leaf; do q openssl x509 -in "$dir/$name.pem" -outform DER -out "$dir/$name.der"; done
  if [ "$kind" = ec ]; then
    q openssl ec -in "$dir/leaf.key" -outform DER -out "$dir/leaf.key.der"
  else
    q openssl rsa -in "$dir/leaf.key" -traditional -outform DER -out "$dir/leaf.key.der"
  fi
}
chain "$work/ec" ec
chain "$work/rsa" rsa

valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.out" \
  "$bench" "$work/ec" "$work/rsa" >"$work/runs.txt" 2>"$work/valgrind.log" ||
  { cat "$work/runs.txt" "$work/valgrind.log" >&2; exit 1; }

# One dump per handshake, named by the program; its total is the client's alone.
echo "The client's instructions for one TLS 1.2 handshake, the PC image's 386 code (callgrind):"
head -1 "$work/runs.txt" | sed 's/^/  /'
printf '  %-20s %14s %10s %10s  %-16s %s\n' handshake instructions "to server" "from it" "key exchange" "on a 386 at 4.5 clocks an instruction"
for dump in "$work"/cg.out.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  total=$(sed -n 's/^totals: //p' "$dump" | awk '{print $1}')
  [ -n "$name" ] && [ -n "$total" ] || continue
  line=$(grep -F "$name:" "$work/runs.txt")
  up=$(echo "$line" | sed -n 's/.*: \([0-9]*\) bytes from the client.*/\1/p')
  down=$(echo "$line" | sed -n 's/.*, \([0-9]*\) from the server.*/\1/p')
  exchange=$(echo "$line" | sed -n 's/.*key exchange \(.*\)$/\1/p')
  awk -v n="$name" -v t="$total" -v u="$up" -v d="$down" -v x="$exchange" 'BEGIN {
    printf "  %-20s %14d %10d %10d  %-16s %.1f s at 16 MHz, %.1f s at 33 MHz\n", n, t, u, d, x, t * 4.5 / 16e6, t * 4.5 / 33e6 }'
done
echo "  (bytes: the handshake's records each way; the 386's time is an estimate: its average of about"
echo "  4.5 clocks an instruction, no cache misses or wait states counted, and BearSSL's 32-bit multiplies"
echo "  take 9 to 38 clocks each on it, so the big-number work of RSA and ECDSA runs slower than that)"
