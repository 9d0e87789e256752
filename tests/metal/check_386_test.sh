#!/usr/bin/env bash
# The 386 check against fixtures: each instruction a 386 lacks, assembled
# alone between plain ones into a 32-bit image, must fail it and be named; an
# image of 386 instructions only (string moves, bit scans, shld, the FPU-free
# 64-bit shifts) must pass.
#   tests/metal/check_386_test.sh scripts/check_386.sh
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Assembles the lines into an image with one function, fixture.
assemble() {
  printf '.text\n.globl fixture\nfixture:\n  push %%ebp\n%s\n  pop %%ebp\n  ret\n' "$1" >"$work/f.s"
  as --32 -o "$work/f.o" "$work/f.s" && ld -m elf_i386 -e fixture -o "$work/f.elf" "$work/f.o"
}

later=(
  'endbr32' 'cmovne %eax,%ebx' 'bswap %eax' 'xadd %eax,(%ebx)' 'lock cmpxchg %ecx,(%ebx)' 'cmpxchg8b (%esi)'
  'cpuid' 'rdtsc' 'rdmsr' 'nopw 0x0(%eax,%eax,1)' 'nopl 0x0(%eax)' 'wbinvd' 'invlpg (%eax)'
  'fldz' 'fistpll (%esp)' 'fwait' 'emms' 'movq %mm0,%mm1' 'movd %xmm0,%eax' 'paddd %xmm1,%xmm0'
  'ldmxcsr (%esp)' 'sysenter' 'popcnt %eax,%ebx' 'mfence' 'prefetcht0 (%eax)' 'fcmovb %st(1),%st'
)
for instruction in "${later[@]}"; do
  assemble "  mov %esp,%ebp
  $instruction
  rep movsb" || { echo "FAIL: could not assemble '$instruction'"; failures=$((failures + 1)); continue; }
  mnemonic=${instruction#lock }
  mnemonic=${mnemonic%% *}
  if out=$("$check" "$work/f.elf" 2>&1); then
    echo "FAIL: '$instruction' passed the check"
    failures=$((failures + 1))
  elif ! grep -q "fixture.*$mnemonic" <<<"$out"; then
    echo "FAIL: '$instruction' not named: $out"
    failures=$((failures + 1))
  fi
done

assemble '  mov %esp,%ebp
  rep movsb
  bsr %eax,%ecx
  shld $3,%eax,%edx
  shrd %cl,%edx,%eax
  imul %ebx,%eax
  divl %ecx
  setne %al
  movzbl %al,%eax
  xchg %ax,%ax
  nop
  lea 0x0(%esi),%esi
  cli
  hlt
  iret
  ud2' || { echo "FAIL: could not assemble the 386 fixture"; exit 1; }
if ! out=$("$check" "$work/f.elf" 2>&1); then
  echo "FAIL: 386 instructions refused: $out"
  failures=$((failures + 1))
fi
# No such image is an error, not a pass.
if "$check" "$work/none.elf" 2>/dev/null; then
  echo "FAIL: a missing image passed"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check_386: all fixtures judged right"
exit $((failures > 0))
