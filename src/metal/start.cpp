// From the loader to the system's main: the boot command line kept, the
// processor's tables and the chips set up, static objects constructed. The
// entry code (boot.S) then calls main, as a C program's start-up would.
#include "metal/boot_line.h"
#include "metal/cpu.h"
#include "metal/crash.h"
#include "metal/machine.h"
#include "pc/serial_chips.h"

namespace {

constexpr std::uint32_t METAL_MULTIBOOT_MAGIC = 0x2BADB002;
constexpr std::uint32_t METAL_MULTIBOOT_CMDLINE = 0x04;  // flag: the command line's address is valid

struct MetalMultiboot {
  std::uint32_t flags, mem_lower, mem_upper, boot_device, cmdline;
};

char metal_line[METAL_BOOT_LINE_SIZE];

struct [[gnu::packed]] MetalTablePointer {
  std::uint16_t limit;
  std::uint32_t base;
};

struct MetalGate {
  std::uint16_t offset_low, selector;
  std::uint8_t zero, type;
  std::uint16_t offset_high;
};

constexpr std::uint16_t METAL_CODE_SELECTOR = 0x08;
constexpr std::uint16_t METAL_DATA_SELECTOR = 0x10;
constexpr std::uint8_t METAL_INTERRUPT_GATE = 0x8E;  // present, ring 0, 32-bit, interrupts off on entry

// Null, flat code (base 0, 4 GiB, ring 0, readable), flat data (writable).
alignas(8) constexpr std::uint64_t metal_gdt[] = {0, 0x00CF9A000000FFFFull, 0x00CF92000000FFFFull};
MetalGate metal_idt[256];

constexpr std::uint16_t METAL_SLAVE_COMMAND = 0xA0;
constexpr std::uint16_t METAL_SLAVE_MASK = 0xA1;
constexpr std::uint8_t METAL_ICW1 = 0x11;  // edge-triggered, cascaded, ICW4 follows
constexpr std::uint8_t METAL_ICW4_8086 = 0x01;
constexpr std::uint8_t METAL_PIC_DOS_MASK = 0xB8;  // timer, keyboard, cascade and IRQ 6 open
constexpr std::uint16_t METAL_PIT_CONTROL = 0x43;
constexpr std::uint16_t METAL_PIT_CHANNEL0 = 0x40;
constexpr std::uint8_t METAL_PIT_SQUARE_WAVE = 0x36;  // channel 0, both bytes, mode 3, binary
constexpr std::uint16_t METAL_KBD_DATA = 0x60;
constexpr std::uint16_t METAL_KBD_STATUS = 0x64;
constexpr int METAL_KBD_DRAIN = 64;

}  // namespace

extern "C" const std::uint32_t metal_stub_table[METAL_STUBS];
extern "C" void (*metal_init_array_start[])();
extern "C" void (*metal_init_array_end[])();

const char* metal_boot_line() { return metal_line; }

void metal_cpu_setup() {
  const MetalTablePointer gdt{sizeof metal_gdt - 1, reinterpret_cast<std::uint32_t>(metal_gdt)};
  asm volatile(
      "lgdt %0\n\t"
      "ljmp %1, $1f\n"
      "1:\n\t"
      "mov %2, %%ax\n\t"
      "mov %%ax, %%ds\n\t"
      "mov %%ax, %%es\n\t"
      "mov %%ax, %%fs\n\t"
      "mov %%ax, %%gs\n\t"
      "mov %%ax, %%ss"
      :
      : "m"(gdt), "i"(METAL_CODE_SELECTOR), "i"(METAL_DATA_SELECTOR)
      : "eax", "memory");
  for (std::uint8_t vector = 0; vector < METAL_STUBS; ++vector) {
    const std::uint32_t stub = metal_stub_table[vector];
    metal_idt[vector] = MetalGate{static_cast<std::uint16_t>(stub & 0xFFFF), METAL_CODE_SELECTOR, 0,
                                  METAL_INTERRUPT_GATE, static_cast<std::uint16_t>(stub >> 16)};
  }
  const MetalTablePointer idt{sizeof metal_idt - 1, reinterpret_cast<std::uint32_t>(metal_idt)};
  asm volatile("lidt %0" : : "m"(idt) : "memory");
}

void metal_chips_setup() {
  // Both 8259s start over: vectors, cascade on IRQ 2, 8086 mode.
  const std::uint8_t sequence[][2] = {{METAL_ICW1, METAL_ICW1},
                                      {METAL_IRQ_VECTOR_MASTER, METAL_IRQ_VECTOR_SLAVE},
                                      {0x04, 0x02},
                                      {METAL_ICW4_8086, METAL_ICW4_8086}};
  metal_outb(PC_PIC_COMMAND, sequence[0][0]);
  metal_io_pause();
  metal_outb(METAL_SLAVE_COMMAND, sequence[0][1]);
  metal_io_pause();
  for (int step = 1; step < 4; ++step) {
    metal_outb(PC_PIC_MASK, sequence[step][0]);
    metal_io_pause();
    metal_outb(METAL_SLAVE_MASK, sequence[step][1]);
    metal_io_pause();
  }
  metal_outb(PC_PIC_MASK, METAL_PIC_DOS_MASK);
  metal_outb(METAL_SLAVE_MASK, 0xFF);
  // Divisor 0 counts 65536: 1193182 / 65536, about 18.2 ticks a second.
  metal_outb(METAL_PIT_CONTROL, METAL_PIT_SQUARE_WAVE);
  metal_outb(METAL_PIT_CHANNEL0, 0);
  metal_outb(METAL_PIT_CHANNEL0, 0);
  for (int i = 0; i < METAL_KBD_DRAIN && (metal_inb(METAL_KBD_STATUS) & 0x01); ++i) metal_inb(METAL_KBD_DATA);
}

extern "C" void metal_start(std::uint32_t magic, const MetalMultiboot* info) {
  if (magic == METAL_MULTIBOOT_MAGIC && (info->flags & METAL_MULTIBOOT_CMDLINE) && info->cmdline != 0) {
    const char* line = reinterpret_cast<const char*>(info->cmdline);
    std::size_t i = 0;
    for (; i + 1 < sizeof metal_line && line[i] != 0; ++i) metal_line[i] = line[i];
    metal_line[i] = 0;
  }
  metal_cpu_setup();
  for (void (**init)() = metal_init_array_start; init != metal_init_array_end; ++init) (*init)();
}

// The stubs' frame: PUSHA's registers, the vector, the error code, and what
// the processor pushed.
struct MetalFrame {
  std::uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
  std::uint32_t vector, error;
  std::uint32_t eip, cs, eflags;
};

extern "C" void metal_trap(MetalFrame* frame) {
  if (frame->vector >= METAL_IRQ_VECTOR_MASTER) {
    metal_irq(static_cast<std::uint8_t>(frame->vector - METAL_IRQ_VECTOR_MASTER));
    return;
  }
  // A processor exception is a fault in the system: said where it can be
  // seen (the screen, and the debug port), and the machine stops.
  metal_crash_report(frame->vector, frame->error, frame->eip);
  for (;;) asm volatile("cli; hlt");
}
