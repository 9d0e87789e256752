/* The machine's first instructions: GRUB or QEMU's loader enters here in
   32-bit protected mode (multiboot), with EAX the loader's magic and EBX its
   information block. The stubs below are the processor's way into the
   interrupt handlers: each pushes its vector and a zero in place of an error
   code where the processor gives none, and all of them share one path into
   metal_trap with every register saved. After metal_start the system's own
   main runs, as a C program's start-up would call it. */

.set METAL_MB_MAGIC, 0x1BADB002
.set METAL_MB_FLAGS, 0x00000003   /* modules page-aligned, memory map wanted */

.section .multiboot, "a"
.align 4
.long METAL_MB_MAGIC
.long METAL_MB_FLAGS
.long -(METAL_MB_MAGIC + METAL_MB_FLAGS)

.section .bss
.align 16
metal_stack_bottom:
.skip 32768
metal_stack_top:

.section .text
.global metal_entry
metal_entry:
  cli
  cld
  mov $metal_stack_top, %esp
  push %ebx
  push %eax
  call metal_start
  add $8, %esp
  push $0            /* argv */
  push $0            /* argc */
  call main          /* never returns: the system runs until the machine is reset */
1:
  cli
  hlt
  jmp 1b

.macro metal_stub vector, has_error
metal_stub_\vector:
  .if \has_error == 0
  push $0
  .endif
  push $\vector
  jmp metal_stub_common
.endm

/* Exceptions 8, 10 to 14 and 17 come with an error code. */
metal_stub 0, 0
metal_stub 1, 0
metal_stub 2, 0
metal_stub 3, 0
metal_stub 4, 0
metal_stub 5, 0
metal_stub 6, 0
metal_stub 7, 0
metal_stub 8, 1
metal_stub 9, 0
metal_stub 10, 1
metal_stub 11, 1
metal_stub 12, 1
metal_stub 13, 1
metal_stub 14, 1
metal_stub 15, 0
metal_stub 16, 0
metal_stub 17, 1
metal_stub 18, 0
metal_stub 19, 0
metal_stub 20, 0
metal_stub 21, 0
metal_stub 22, 0
metal_stub 23, 0
metal_stub 24, 0
metal_stub 25, 0
metal_stub 26, 0
metal_stub 27, 0
metal_stub 28, 0
metal_stub 29, 0
metal_stub 30, 0
metal_stub 31, 0
metal_stub 32, 0
metal_stub 33, 0
metal_stub 34, 0
metal_stub 35, 0
metal_stub 36, 0
metal_stub 37, 0
metal_stub 38, 0
metal_stub 39, 0
metal_stub 40, 0
metal_stub 41, 0
metal_stub 42, 0
metal_stub 43, 0
metal_stub 44, 0
metal_stub 45, 0
metal_stub 46, 0
metal_stub 47, 0

metal_stub_common:
  pusha
  cld
  push %esp          /* the frame: registers, vector, error code, EIP, CS, EFLAGS */
  call metal_trap
  add $4, %esp
  popa
  add $8, %esp       /* vector and error code */
  iret

.section .rodata
.align 4
.global metal_stub_table
metal_stub_table:
.irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47
.long metal_stub_\n
.endr

.section .note.GNU-stack, "", @progbits
