/* The image: loaded at 1 MiB, the multiboot header in its first 8 KiB. */
ENTRY(metal_entry)

SECTIONS
{
  . = 1M;
  metal_image_start = .;
  .text : ALIGN(4K) {
    KEEP(*(.multiboot))
    *(.text .text.*)
  }
  .rodata : ALIGN(4K) {
    *(.rodata .rodata.*)
  }
  .init_array : ALIGN(4) {
    metal_init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    metal_init_array_end = .;
  }
  .data : ALIGN(4K) {
    *(.data .data.*)
  }
  .bss : ALIGN(4K) {
    metal_bss_start = .;
    *(COMMON)
    *(.bss .bss.*)
    metal_bss_end = .;
  }
  metal_image_end = .;
  /DISCARD/ : { *(.comment) *(.eh_frame) *(.note.*) }
}
