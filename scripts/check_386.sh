#!/usr/bin/env bash
# Fails when an image holds an instruction that a 386 lacks: it disassembles
# every executable section of each image given (objdump -d) and names each
# such instruction with its address and function. A 386 raises #UD on all of
# them (or, for the FPU's, needs a coprocessor the PC may not have).
#   scripts/check_386.sh image.elf...
set -euo pipefail
objdump=${OBJDUMP:-objdump}
[ $# -gt 0 ] || { echo "usage: $0 image.elf..." >&2; exit 2; }

# Mnemonics (after any prefixes) from the 486 on: 486 (bswap, xadd, cmpxchg,
# the cache and TLB ones), Pentium (cpuid, rdtsc, the MSRs, cmpxchg8b),
# Pentium Pro (cmov, fcmov, rdpmc, the long nops 0F 1F "nopw"/"nopl", ud2 is
# left alone since it is meant to trap), later (endbr, sysenter, fences,
# popcnt and friends, movbe, rdrand). Every x87 mnemonic begins with f, and
# wait (9B) is the FPU's too; MMX and SSE are caught by their registers
# (the few that name none, such as ldmxcsr, are listed).
later='(endbr(32|64)|cmov[a-z]*|fcmov[a-z]*|bswap|xadd[bwl]?|cmpxchg[a-z0-9]*|invd|wbinvd|invlpg|cpuid|rdtscp?|rdmsr|wrmsr|rdpmc|rsm|nop[wl]|sysenter|sysexit|syscall|sysret|[lms]fence|clflush[a-z]*|prefetch[a-z0-9]*|popcnt[a-z]*|lzcnt[a-z]*|tzcnt[a-z]*|movbe[a-z]*|crc32[a-z]*|rdrand|rdseed|emms|femms|f[a-z0-9]*|wait|movnti|ud1|ud0|xgetbv|xsave[a-z0-9]*|xrstor[a-z0-9]*|ldmxcsr|stmxcsr)'
status=0
for image in "$@"; do
  [ -f "$image" ] || { echo "check_386: $image: no such image" >&2; status=1; continue; }
  found=$("$objdump" -d --no-show-raw-insn "$image" | awk -v later="^$later\$" '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    /^ *[0-9a-f]+:\t/ {
      line = $0
      sub(/^ *[0-9a-f]+:\t/, "", line)
      n = split(line, word, /[ \t]+/)
      i = 1
      while (i <= n && word[i] ~ /^(lock|rep|repe|repz|repne|repnz|data16|data32|addr16|addr32|[c-gs]s|bnd|notrack)$/) i++
      m = word[i]
      if (m ~ later || line ~ /%(x|y|z)?mm[0-9]/) { addr = $1; print "  " addr " " fn " " line; count++ }
    }
    END { exit count > 0 }') && continue
  echo "check_386: $image holds instructions a 386 lacks:" >&2
  sed -n 1,40p <<<"$found" >&2
  echo "  ($(wc -l <<<"$found") in all)" >&2
  status=1
done
exit $status
