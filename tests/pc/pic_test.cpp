#include <gtest/gtest.h>

#include "pc/board.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart.h"
#include "pc/vectors.h"

namespace {

int calls;  // handler calls since the last power-on

void power_on(const PcBoard& board = PcBoard{nullptr, nullptr}) {
  pc_power_on(PcConfig{}, board);
  calls = 0;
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
PcUart* hooked_uart;
void service_hook() { pc_uart_line_put(*hooked_uart, 'h', false); }
}  // namespace

TEST(PcBoard, InterruptsRunAfterTheServiceHookAndAfterHalting) {
  power_on(PcBoard{service_hook, service_hook});
  pc_vector_set(0x0C, pc_code_address(count_and_end));
  hooked_uart = pc_uart_at(0x3F8);
  pc_outb(0x3F8 + PC_UART_MCR, PC_UART_MCR_OUT2);
  pc_outb(0x3F8 + PC_UART_IER, PC_UART_IER_RDA);
  pc_outb(PC_PIC_MASK, 0x00);
  pc_service_interrupts();
  EXPECT_EQ(calls, 1);
  pc_inb(0x3F8);
  pc_halt();
  EXPECT_EQ(calls, 2);
}
