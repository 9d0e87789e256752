#include <gtest/gtest.h>

#include "pc/board.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/timer.h"
#include "pc/uart.h"
#include "pc/vectors.h"

namespace {

int calls;
void power_on() {
  calls = 0;
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
}

void count_and_end() {
  ++calls;
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
}
void count_only() { ++calls; }

// A COM1 whose received-data interrupt reaches IRQ 4 once the mask allows it.
PcUart& com1_with_a_byte() {
  PcUart& uart = *pc_uart_at(0x3F8);
  pc_outb(0x3F8 + PC_UART_MCR, PC_UART_MCR_OUT2);
  pc_outb(0x3F8 + PC_UART_IER, PC_UART_IER_RDA);
  pc_uart_line_put(uart, 'x', false);
  return uart;
}

}  // namespace

TEST(PcPic, MaskPriorityAndEndOfInterrupt) {
  power_on();
  EXPECT_EQ(pc_inb(PC_PIC_MASK), PC_PIC_POWER_ON_MASK);
  pc_pic_set_line(4, true);
  EXPECT_EQ(pc_pic_acknowledge(), -1);  // IRQ 4 is masked
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(PC_PIC_POWER_ON_MASK & ~0x18));
  EXPECT_EQ(pc_pic_acknowledge(), 4);
  EXPECT_EQ(pc_pic_in_service(), 0x10);

  pc_pic_set_line(4, false);
  pc_pic_set_line(4, true);
  EXPECT_EQ(pc_pic_acknowledge(), -1);  // in service: no second IRQ 4
  pc_pic_set_line(3, true);
  EXPECT_EQ(pc_pic_acknowledge(), 3);   // IRQ 3 outranks it
  pc_outb(PC_PIC_COMMAND, 0x0B);        // reads of port 0x20 give the in-service register
  EXPECT_EQ(pc_inb(PC_PIC_COMMAND), 0x18);
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);  // ends the highest in service: IRQ 3
  EXPECT_EQ(pc_inb(PC_PIC_COMMAND), 0x10);
  EXPECT_EQ(pc_pic_acknowledge(), -1);
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
  EXPECT_EQ(pc_pic_acknowledge(), 4);
}

TEST(PcPic, ALineThatStaysHighRaisesNoSecondRequest) {
  power_on();
  pc_outb(PC_PIC_MASK, 0x00);
  pc_pic_set_line(4, true);
  EXPECT_EQ(pc_pic_acknowledge(), 4);
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
  EXPECT_EQ(pc_pic_acknowledge(), -1);  // the edge was served; the level alone does nothing
  pc_pic_set_line(4, false);
  pc_pic_set_line(4, true);
  EXPECT_EQ(pc_pic_acknowledge(), 4);
  // A request whose line falls before it is taken is gone.
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
  pc_pic_set_line(4, false);
  pc_pic_set_line(4, true);
  pc_pic_set_line(4, false);
  EXPECT_EQ(pc_pic_acknowledge(), -1);
}

TEST(PcVectors, GetAndSetThroughDos) {
  power_on();
  const PcFarPtr mine = pc_code_address(count_and_end);
  EXPECT_EQ(mine.segment, PC_CODE_SEGMENT);
  EXPECT_EQ(pc_code_address(count_and_end), mine);  // stable
  EXPECT_EQ(pc_code_at(mine), &count_and_end);
  EXPECT_EQ(pc_code_at(PcFarPtr{0x1234, 0x0010}), nullptr);

  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_VECTOR, 0x0C);
  pc_int(PC_INT_DOS, regs);
  const PcFarPtr bios{regs.es, regs.bx};
  EXPECT_NE(pc_code_at(bios), nullptr);  // the BIOS's handler for unexpected interrupts

  regs = PcRegs{};
  regs.ax = pc_word(PC_DOS_SET_VECTOR, 0x0C);
  regs.ds = mine.segment;
  regs.dx = mine.offset;
  pc_int(PC_INT_DOS, regs);
  EXPECT_EQ(pc_peekw(0, 0x0C * 4), mine.offset);
  EXPECT_EQ(pc_peekw(0, 0x0C * 4 + 2), mine.segment);
  EXPECT_EQ(pc_vector_get(0x0B), bios);  // its neighbour is untouched
}

TEST(PcVectors, DispatchCallsTheHandlerOfAnUnmaskedRequest) {
  power_on();
  pc_vector_set(0x0C, pc_code_address(count_and_end));
  PcUart& uart = com1_with_a_byte();
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 0);  // masked
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(PC_PIC_POWER_ON_MASK & ~0x10));
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 1);
  pc_inb(0x3F8 + PC_UART_LSR);  // the byte stays unread: the line stays high, with no new edge
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 1);
  pc_inb(0x3F8);
  pc_uart_line_put(uart, 'y', false);
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(pc_pic_in_service(), 0);
}

TEST(PcVectors, AHandlerThatEndsNothingBlocksItsIrq) {
  power_on();
  pc_vector_set(0x0C, pc_code_address(count_only));
  PcUart& uart = com1_with_a_byte();
  pc_outb(PC_PIC_MASK, 0x00);
  pc_dispatch_interrupts();
  pc_inb(0x3F8);
  pc_uart_line_put(uart, 'y', false);
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pc_pic_in_service(), 0x10);

  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
  pc_vector_set(0x0C, PcFarPtr{0x1234, 0x5678});  // names no code: nothing runs
  pc_inb(0x3F8);
  pc_uart_line_put(uart, 'z', false);
  pc_dispatch_interrupts();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pc_pic_in_service(), 0x10);
}

TEST(PcVectors, TheBiosHandlerEndsAnUnexpectedInterrupt) {
  power_on();
  com1_with_a_byte();
  pc_outb(PC_PIC_MASK, 0x00);
  pc_dispatch_interrupts();
  EXPECT_EQ(pc_pic_in_service(), 0);
}

namespace {
enum class Arrives { nothing, byte, tick };
Arrives in_service;  // what the service hook lets in
Arrives in_halt;     // and what wakes the halt
int halts;
void bring(Arrives what) {
  if (what == Arrives::byte) pc_uart_line_put(*pc_uart_at(0x3F8), 'b', false);
  if (what == Arrives::tick) pc_timer_advance(1);
}
void service_hook() { bring(in_service); }
void halt_hook() {
  ++halts;
  bring(in_halt);
}
}  // namespace

TEST(PcBoard, HaltWaitsOnlyAfterAStretchWithoutInterrupts) {
  struct Case {
    Arrives in_halt, in_service;
    int halts;  // waits in halt, service, halt
  };
  const Case cases[] = {
      {Arrives::nothing, Arrives::nothing, 2},
      {Arrives::byte, Arrives::nothing, 1},  // what woke the first halt gets a pass of its own
      {Arrives::nothing, Arrives::byte, 1},  // a byte after the system's pass: it has not seen it
      {Arrives::nothing, Arrives::tick, 1},
  };
  for (const Case& c : cases) {
    calls = 0;
    halts = 0;
    pc_power_on(PcConfig{}, PcBoard{service_hook, halt_hook});
    pc_vector_set(0x0C, pc_code_address(count_and_end));
    pc_outb(0x3F8 + PC_UART_MCR, PC_UART_MCR_OUT2);
    pc_outb(0x3F8 + PC_UART_IER, PC_UART_IER_RDA);
    pc_outb(PC_PIC_MASK, 0x00);
    in_halt = c.in_halt;
    in_service = c.in_service;
    pc_halt();
    EXPECT_EQ(calls, c.in_halt == Arrives::byte ? 1 : 0);  // what came while halted ran before the halt returned
    pc_inb(0x3F8);
    pc_service_interrupts();
    pc_inb(0x3F8);
    pc_halt();
    EXPECT_EQ(halts, c.halts) << static_cast<int>(c.in_halt) << static_cast<int>(c.in_service);
    in_halt = in_service = Arrives::nothing;
    pc_service_interrupts();
    pc_halt();  // a quiet stretch: it waits
    EXPECT_EQ(halts, c.halts + 1) << static_cast<int>(c.in_halt) << static_cast<int>(c.in_service);
  }
}
