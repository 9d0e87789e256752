#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers (with debug
# information, so that callgrind can tell whose instructions it counts), then
# runs them:
#  - bulk, bulk-fast: the bulk transfer from nginx at 9600 baud and with
#    --fast-line;
#  - tcp-windows, tcp-loss, tcp-spurious: TCP against Linux (bench/tcp_figures.cpp):
#    the two-segment window beside stop-and-wait at 9600 baud, transfers under
#    1-20 % loss each way, and Linux's spurious retransmissions per SMTP
#    dialogue and per bulk transfer;
#  - line: the serial line's figures of the real program (bench/line_figures.sh);
#  - slirp: bulk receive and send at 9600 baud, SLIP and CSLIP, against the
#    program's own far end, against slirp and between two Linux TCPs over the
#    same paced line, and a 30 KB file through slirp with 1-10 % of the frames
#    dropped (bench/slirp_figures.sh; needs slirp and curl);
#  - page-time: the browser's page time at 9600 baud against nginx;
#  - mail: the POP3 dialogue's bytes for listing six messages and reading a 50 KB
#    one, and the mail decoders' time per byte (bench/mail_figures.cpp; no network);
#  - page-instructions: the browser's instructions per page byte, under callgrind,
#    over 64 pages of /usr/share/doc (bench/page_instructions.cpp), with the real
#    program's figures for four of them at 9600 baud beside them (bench/page_real.sh);
#  - https: the browser over https beside http at 9600 baud against nginx with
#    TLS 1.2: a small page with ECDSA and RSA certificates and resumed, and the
#    30 KB zlib page (bench/https_figures.sh);
#  - pop3: Check mail against dovecot at 9600 baud, logging in and listing six
#    over STLS and over TLS on 995, and the 50 KB message read to its end
#    (tests/e2e/mail_pop3_test.sh figures);
#  - handshake: the instructions the client executes for one TLS handshake
#    (ECDSA P-256 and RSA-2048 chains, in full and resumed), the PC image's
#    386 code counted by callgrind (bench/handshake_figures.sh; no network;
#    needs g++-multilib and BearSSL's sources: scripts/setup.sh pc);
#  - submission: a one-line mail submitted to dovecot on 587 and 465 with a
#    login beside port 25 in the clear, at 9600 baud
#    (tests/e2e/mail_submission_test.sh figures);
#  - pc: the real PC's image, its boot time in QEMU and a 30 KB page at 9600
#    baud against the Linux program and the line's bounds (bench/pc_figures.sh;
#    needs g++-multilib and QEMU: scripts/setup.sh pc).
# Each makes a network namespace of its own, so they need root; they need nginx,
# tmux, socat, ping, nft and valgrind (scripts/setup.sh installs them). All of them
# take about half an hour (the losses most of it). With an argument, runs only that benchmark.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORAX_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPELORAX_SANITIZE=OFF \
  -DPELORAX_TESTS=ON >/dev/null
ninja -C "$build" pelorax bench_bulk_transfer bench_line_peers bench_page_time bench_page_instructions bench_tcp_figures bench_mail_figures
which=${1:-all}
run() { [ "$which" = all ] || [ "$which" = "$1" ]; }
if run bulk; then "$build/bench_bulk_transfer"; fi
if run mail; then "$build/bench_mail_figures"; fi
if run bulk-fast; then "$build/bench_bulk_transfer" --fast-line; fi
if run tcp-windows; then "$build/bench_tcp_figures" windows; fi
if run tcp-loss; then "$build/bench_tcp_figures" loss; "$build/bench_tcp_figures" loss-9600; fi
if run tcp-spurious; then "$build/bench_tcp_figures" spurious; fi
if run line; then "$root/bench/line_figures.sh" "$build/pelorax"; fi
if run slirp; then "$root/bench/slirp_figures.sh" "$build"; fi
if run page-time; then "$build/bench_page_time"; fi
if run https; then "$root/bench/https_figures.sh" "$build/pelorax"; fi
if run pop3; then "$root/tests/e2e/mail_pop3_test.sh" "$build/pelorax" figures; fi
if run submission; then "$root/tests/e2e/mail_submission_test.sh" "$build/pelorax" figures; fi
if run page-instructions; then
  # Callgrind counts from the first byte of each response to the end of the
  # page (the program switches collection on and off) and dumps once per page.
  dumps=$(mktemp -d)
  trap 'rm -rf "$dumps"' EXIT
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$dumps/cg.out" \
    "$build/bench_page_instructions" >"$dumps/pages.txt" 2>"$dumps/valgrind.log" ||
    { cat "$dumps/valgrind.log" >&2; exit 1; }
  # The real program over a paced line, for some of the same pages.
  real=()
  if "$root/bench/page_real.sh" "$build/pelorax" "$dumps/real" 2>"$dumps/real.log"; then
    real=(--real "$dumps/real/pages.txt" "$dumps"/real/cg.out.*)
  else
    echo "(no figures of the real program at 9600 baud:)" >&2
    tail -5 "$dumps/real.log" >&2
  fi
  "$build/bench_page_instructions" --report "$dumps/pages.txt" "$dumps"/cg.out.* "${real[@]}"
fi
if run handshake; then
  cmake -S "$root" -B "$build" -DPELORAX_METAL=ON >/dev/null
  ninja -C "$build" bench_handshake_instructions
  "$root/bench/handshake_figures.sh" "$build/src/metal/bench_handshake_instructions"
fi
if run pc; then
  cmake -S "$root" -B "$build" -DPELORAX_METAL=ON >/dev/null
  ninja -C "$build" pelorax pelorax-bridge pelorax-pc pelorax-pc-iso
  "$root/bench/pc_figures.sh" "$build"
fi
