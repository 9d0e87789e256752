#!/usr/bin/env bash
# The line's figures against three far ends, in one run, at 9600 baud 8N1:
#  - bulk receive and send, with plain SLIP and with compressed headers
#    (CSLIP), against the program's own far end (a TUN device,
#    bench_bulk_transfer) and against slirp (bench_line_peers slirp), beside
#    Linux's TCP at both ends of the same paced line (bench_line_peers linux);
#    each as bytes a second and its share of the bound in force;
#  - a 30 KB file read through slirp with 0, 1, 5 and 10 % of the frames
#    dropped each way on the line, whole, with SLIP and with CSLIP: the
#    time, checked to the byte.
# Every run makes its own network namespace (slirp's has loopback alone).
# Usage: slirp_figures.sh BUILD-DIRECTORY [figures|loss]   (default both)
set -uo pipefail

build=${1:?usage: slirp_figures.sh BUILD-DIRECTORY [figures|loss]}
which=${2:-all}
[ "$(id -u)" -eq 0 ] || { echo "slirp_figures: needs root (network namespaces)" >&2; exit 2; }
bulk=$build/bench_bulk_transfer
peers=$build/bench_line_peers
for program in "$bulk" "$peers"; do
  [ -x "$program" ] || { echo "slirp_figures: no $program" >&2; exit 1; }
done
bytes=32768
page=30720

# bench_bulk_transfer's figures on one line, as bench_line_peers prints them.
own() {
  local what=$1
  shift
  "$bulk" "$@" "$bytes" | awk -v what="$what" '
    /bytes received:|bytes sent:/ { n = $3 }
    /seconds:/ { s = $2 }
    /the line.s bound:/ { b = $4 }
    /Linux resent:/ { resent = $3 }
    END {
      if (s == "") { printf "  %-34s failed\n", what; exit 1 }
      printf "  %-34s %6d bytes in %7.2f s: %6.1f bytes/s, %.3f of %.1f\n", what, n, s, n / s, n / s / b, b
      if (resent != "") printf "    Linux resent %d segments\n", resent
    }'
}

if [ "$which" = all ] || [ "$which" = figures ]; then
  echo "bulk transfers of $bytes bytes at 9600 baud 8N1"
  echo "(bounds: two 536-byte segments in flight; CSLIP counts 5 header bytes)"
  own "own far end, SLIP, receive"
  own "own far end, CSLIP, receive" --cslip
  own "own far end, SLIP, send" --upload
  own "own far end, CSLIP, send" --cslip --upload
  "$peers" slirp "$bytes"
  "$peers" slirp --cslip "$bytes"
  "$peers" slirp --upload "$bytes"
  "$peers" slirp --cslip --upload "$bytes"
  "$peers" linux "$bytes"
  "$peers" linux --upload "$bytes"
fi
if [ "$which" = all ] || [ "$which" = loss ]; then
  echo "a $page-byte file read through slirp at 9600 baud, frames dropped each way (every byte checked)"
  for percent in 0 1 5 10; do
    for mode in "" --cslip; do
      "$peers" slirp $mode --drop "$percent" "$page" || echo "  (failed: ${mode:-SLIP} at $percent %)"
    done
  done
fi
