/*
 * Drives the emulated serial ports through both of their ends and checks that the two agree. The
 * guest's end is port input and output by register offset; the line's end is the pc_uart_line_
 * calls, which deliver a byte, take one or change the modem lines. Each test begins by powering
 * the machine on and then works on shared machine state, so the order of accesses matters:
 * register reads can clear causes. Interrupts are observed in the PIC's request bits, and the last
 * test covers the port layer underneath, with its write log.
 */
#include <gtest/gtest.h>

#include "pc/board.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart.h"

namespace {

constexpr std::uint16_t COM1 = 0x3F8;
constexpr std::uint16_t COM3 = 0x3E8;
constexpr std::uint8_t IRQ4 = 1u << 4;

// Powers the whole machine on again, so a second call within a test would discard what the first
// set up.
PcUart& com(std::uint16_t base) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  return *pc_uart_at(base);
}

std::uint8_t reg(std::uint16_t base, std::uint8_t offset) {
  return pc_inb(static_cast<std::uint16_t>(base + offset));
}
void set(std::uint16_t base, std::uint8_t offset, std::uint8_t value) {
  pc_outb(static_cast<std::uint16_t>(base + offset), value);
}

}  // namespace

TEST(PcUart, ReportsCausesByPriorityAndEachReadClearsItsOwn) {
  PcUart& uart = com(COM1);
  set(COM1, PC_UART_IER, 0x0F);  // THR is empty: enabling its interrupt raises it
  // The last argument marks a framing error: the byte is stored all the same, so two causes become
  // pending, line status and received data.
  ASSERT_TRUE(pc_uart_line_put(uart, 0x55, true));
  pc_uart_line_modem(uart, PC_UART_MODEM_ATTACHED & ~PC_UART_MSR_CTS);

  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_RLS);
  // This read clears the error cause but leaves the byte waiting, which is why received data is
  // reported next.
  EXPECT_EQ(reg(COM1, PC_UART_LSR) & (PC_UART_LSR_FE | PC_UART_LSR_DR), PC_UART_LSR_FE | PC_UART_LSR_DR);
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_RDA);
  EXPECT_EQ(reg(COM1, PC_UART_DATA), 0x55);
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_THRE);  // reading it reported, so cleared, the THRE cause
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_MS);
  EXPECT_EQ(reg(COM1, PC_UART_MSR), (PC_UART_MODEM_ATTACHED & ~PC_UART_MSR_CTS) | 0x01);  // delta CTS
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_NONE);
  EXPECT_EQ(reg(COM1, PC_UART_MSR), PC_UART_MODEM_ATTACHED & ~PC_UART_MSR_CTS);
}

TEST(PcUart, CausesNeedTheirEnableBit) {
  PcUart& uart = com(COM1);
  ASSERT_TRUE(pc_uart_line_put(uart, 1, true));
  pc_uart_line_modem(uart, 0);
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_NONE);  // everything pending, nothing enabled
  set(COM1, PC_UART_IER, PC_UART_IER_RDA);
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_RDA);
  set(COM1, PC_UART_IER, PC_UART_IER_MS);
  // The unread byte is still there; only its enable bit is gone, so the modem cause behind it
  // shows.
  EXPECT_EQ(reg(COM1, PC_UART_IIR), PC_UART_IIR_MS);
}

TEST(PcUart, LineSideHoldsOneByteEachWay) {
  PcUart& uart = com(COM1);
  EXPECT_EQ(reg(COM1, PC_UART_LSR), PC_UART_LSR_THRE | PC_UART_LSR_TEMT);
  std::uint8_t byte = 0;
  EXPECT_FALSE(pc_uart_line_take(uart, &byte));  // nothing written yet

  set(COM1, PC_UART_DATA, 0xA1);
  set(COM1, PC_UART_DATA, 0xA2);  // written over before the line took the first
  EXPECT_EQ(reg(COM1, PC_UART_LSR) & (PC_UART_LSR_THRE | PC_UART_LSR_TEMT), 0);
  EXPECT_TRUE(pc_uart_line_holds(uart));
  ASSERT_TRUE(pc_uart_line_take(uart, &byte));
  EXPECT_EQ(byte, 0xA2);
  EXPECT_FALSE(pc_uart_line_holds(uart));
  // The cause is recorded although IER is still zero.
  EXPECT_TRUE(uart.thre_pending);

  ASSERT_TRUE(pc_uart_line_put(uart, 0xFF, false));
  EXPECT_FALSE(pc_uart_line_put(uart, 0x00, false));  // the first is still unread
  EXPECT_EQ(reg(COM1, PC_UART_DATA), 0xFF);
  EXPECT_EQ(reg(COM1, PC_UART_LSR) & PC_UART_LSR_DR, 0);
  EXPECT_TRUE(pc_uart_line_put(uart, 0x00, false));
}

TEST(PcUart, DivisorLatchSharesTheFirstTwoRegisters) {
  PcUart& uart = com(COM1);
  set(COM1, PC_UART_IER, 0x05);
  set(COM1, PC_UART_LCR, 0x83);
  set(COM1, PC_UART_DATA, 0x80);
  set(COM1, PC_UART_IER, 0x01);
  EXPECT_EQ(reg(COM1, PC_UART_DATA), 0x80);
  EXPECT_EQ(reg(COM1, PC_UART_IER), 0x01);
  set(COM1, PC_UART_LCR, 0x03);
  // With the latch bit set, the write of 0x01 went to the divisor's high byte, so the 0x05 written
  // earlier survives.
  EXPECT_EQ(reg(COM1, PC_UART_IER), 0x05);
  EXPECT_EQ(uart.dll, 0x80);
  EXPECT_EQ(uart.dlm, 0x01);
  EXPECT_FALSE(pc_uart_line_holds(uart));  // the divisor write sent nothing
  set(COM1, PC_UART_MCR, 0xFF);
  EXPECT_EQ(reg(COM1, PC_UART_MCR), 0x1F);
}

TEST(PcUart, RaisesItsIrqOnlyWithOut2AndAnEnabledCause) {
  PcUart& uart = com(COM1);
  ASSERT_TRUE(pc_uart_line_put(uart, 7, false));
  set(COM1, PC_UART_IER, PC_UART_IER_RDA);
  EXPECT_EQ(pc_pic_requests() & IRQ4, 0);  // OUT2 clear keeps the line low
  set(COM1, PC_UART_MCR, PC_UART_MCR_OUT2);
  EXPECT_EQ(pc_pic_requests() & IRQ4, IRQ4);
  // Read only for its side effect: taking the byte removes the one enabled cause.
  reg(COM1, PC_UART_DATA);
  EXPECT_EQ(pc_pic_requests() & IRQ4, 0);

  // COM3 shares IRQ 4: either port with a cause keeps the line high.
  set(COM3, PC_UART_MCR, PC_UART_MCR_OUT2);
  set(COM3, PC_UART_IER, PC_UART_IER_THRE);
  EXPECT_EQ(pc_pic_requests() & IRQ4, IRQ4);
  EXPECT_EQ(pc_pic_requests() & (1u << 3), 0u);
}

TEST(PcUart, ByteTimeFollowsDivisorAndFraming) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::uint64_t ns;
  };
  // Time is bits times divisor over 115200, rounded down. Divisor 12 gives 9600 baud, and 10 bits
  // / 9600 = 1,041,666 ns.
  const Case cases[] = {
      {12, 0x03, 1'041'666},        // 9600 8N1: 10 bits
      {12, 0x83, 1'041'666},        // the latch bit does not count
      {12, 0x1F, 1'250'000},        // 8E2: 12 bits
      {48, 0x00, 2'916'666},        // 2400 5N1: 7 bits
      {1, 0x04, 65'104},            // 5 data bits with 1.5 stop bits: 7.5 bits
      {0, 0x03, 5'688'888'888},     // a zero divisor counts as 65536
  };
  PcUart& uart = com(COM1);
  for (const Case& c : cases) {
    uart.dll = static_cast<std::uint8_t>(c.divisor & 0xFF);
    uart.dlm = static_cast<std::uint8_t>(c.divisor >> 8);
    uart.lcr = c.lcr;
    EXPECT_EQ(pc_uart_byte_time_ns(uart), c.ns) << c.divisor << " " << int{c.lcr};
  }
}

TEST(PcPorts, EmptyPortsFloatAndEveryWriteIsLogged) {
  com(COM1);
  EXPECT_EQ(pc_inb(0x8070), 0xFF);
  // The read above was not counted: only writes are.
  EXPECT_EQ(pc_port_write_count(), 0u);
  pc_outb(0x8074, 0x09);
  pc_outb(COM1 + PC_UART_SCRATCH, 0x5A);
  EXPECT_EQ(reg(COM1, PC_UART_SCRATCH), 0x5A);
  EXPECT_EQ(pc_port_write_count(), 2u);
  EXPECT_EQ(pc_port_writes_to(0x8070, 0x8077), 1u);
  EXPECT_EQ(pc_port_log_entry(0).port, 0x8074);
  EXPECT_EQ(pc_port_log_entry(1).value, 0x5A);
  for (int i = 0; i < 300; ++i) pc_outb(0x80, static_cast<std::uint8_t>(i));
  EXPECT_EQ(pc_port_write_count(), 302u);
  EXPECT_EQ(pc_port_log_size(), PC_PORT_LOG_SIZE);
  // The log keeps the newest writes, oldest first, so its last entry is i = 299, stored as 43.
  EXPECT_EQ(pc_port_log_entry(PC_PORT_LOG_SIZE - 1).value, 299 & 0xFF);
}
