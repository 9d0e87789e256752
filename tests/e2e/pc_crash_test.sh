#!/usr/bin/env bash
# A crash says so on the screen: the PC's image with ud2 written over the
# start of a function it runs at boot stops with exception 6, its address and
# "Pelorax stopped" in the text page (read back from QEMU's memory) and on the
# debug port. No network: the emulator has no serial line and no NIC.
# Usage: pc_crash_test.sh PATH-TO-PELORAX-PC.ELF
set -uo pipefail
image=${1:?usage: pc_crash_test.sh PATH-TO-PELORAX-PC.ELF}
command -v qemu-system-i386 >/dev/null || { echo "SKIP: no qemu-system-i386"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The victim: the vector table's set-up, which every boot runs once.
victim=_Z19metal_vectors_setupv
address=$(nm "$image" | awk -v f="$victim" '$3 == f { print $1 }')
[ -n "$address" ] || fail "no $victim in the image"
# Its file offset: the address's distance into .text plus that section's offset.
read -r text_vma text_offset < <(objdump -h "$image" | awk '$2 == ".text" { print $4, $6 }')
offset=$((0x$address - 0x$text_vma + 0x$text_offset))
cp "$image" "$work/crash.elf"
printf '\x0f\x0b' | dd of="$work/crash.elf" bs=1 seek="$offset" conv=notrunc status=none

# Boot, wait for the stop, save the text page, quit: all bounded in time.
{ sleep 6; echo "pmemsave 0xb8000 4000 \"$work/screen\""; sleep 1; echo quit; } |
  timeout 30 qemu-system-i386 -accel tcg -m 16 -display none -monitor stdio -serial none -net none \
    -kernel "$work/crash.elf" -debugcon file:"$work/e9" >/dev/null 2>&1
[ -s "$work/screen" ] || fail "QEMU saved no screen"
# The characters of the page's first two rows (every other byte).
rows=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(320); print(d[0::2].decode("latin-1"), end="")' "$work/screen")
want="Pelorax stopped: exception 0x06 (invalid opcode) at 0x$address"
case "${rows:0:80}" in
  "$want"*) ;;
  *) fail "the screen's top row: '${rows:0:80}', not '$want'" ;;
esac
case "${rows:80:80}" in
  "Switch the PC off and on"*) ;;
  *) fail "the second row: '${rows:80:80}'" ;;
esac
attribute=$(od -An -tx1 -j1 -N1 "$work/screen" | tr -d ' ')
[ "$attribute" = 4f ] || fail "the report's colour is $attribute, not 4f"
grep -q "$want" "$work/e9" || fail "the debug port got: $(cat "$work/e9")"
echo "pc_crash: the screen says '${rows:0:80}'"
