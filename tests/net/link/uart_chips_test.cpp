// The driver on each kind of chip the PC may have: the 16450 and the 16550A,
// with the transmitter-empty rule of the datasheets, of QEMU (every IER write
// raises it again) and of Bochs (only enabling raises it, and every IIR read
// ends it). Traffic both ways at once makes the two causes meet in one IIR
// read, where a driver that waits for the transmitter's interrupt stalls for
// good on Bochs' rule.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "net/link/uart.h"
#include "pc/pic.h"
#include "pc/vectors.h"

namespace {

struct Chip {
  PcUartChip chip;
  PcUartThreRule rule;
  const char* name;
};

constexpr Chip CHIPS[] = {
    {PcUartChip::UART_16450, PcUartThreRule::DATASHEET, "16450"},
    {PcUartChip::UART_16450, PcUartThreRule::EVERY_IER_WRITE, "16450, QEMU's rule"},
    {PcUartChip::UART_16450, PcUartThreRule::ANY_IIR_READ_ENDS, "16450, Bochs' rule"},
    {PcUartChip::UART_16550A, PcUartThreRule::DATASHEET, "16550A"},
    {PcUartChip::UART_16550A, PcUartThreRule::EVERY_IER_WRITE, "16550A, QEMU's rule"},
    {PcUartChip::UART_16550A, PcUartThreRule::ANY_IIR_READ_ENDS, "16550A, Bochs' rule"},
};

class UartChips : public LinkFixture {
 protected:
  void open_on(const Chip& chip) {
    uart_close();
    SetUp();
    com1().chip = chip.chip;
    com1().thre_rule = chip.rule;
    ASSERT_EQ(uart_open('1'), 1);
    uart_set_params("115200", '8', 'N', '1');
  }
};

}  // namespace

TEST_F(UartChips, BothWaysAtOnceNeverStall) {
  constexpr std::size_t STREAM = 6000;
  for (const Chip& chip : CHIPS) {
    open_on(chip);
    Bytes sent, received;
    std::size_t queued = 0;
    for (int round = 0; round < 4000 && (from_pc.size() < STREAM || received.size() < STREAM); ++round) {
      // A little each way per round, so the causes keep meeting.
      for (int i = 0; i < 3 && sent.size() < STREAM; ++i) {
        const auto byte = static_cast<std::uint8_t>(sent.size() * 7);
        if (uart_putc(byte) < 0) break;
        sent.push_back(byte);
      }
      for (int i = 0; i < 2 && queued < STREAM; ++i, ++queued) to_pc.push_back(static_cast<std::uint8_t>(queued * 13));
      pc_serial_run(0);
      for (int c = uart_getc(); c >= 0; c = uart_getc()) received.push_back(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(from_pc, sent) << chip.name << ": " << from_pc.size() << " of " << sent.size() << " sent";
    ASSERT_EQ(received.size(), STREAM) << chip.name;
    for (std::size_t i = 0; i < STREAM; ++i) ASSERT_EQ(received[i], static_cast<std::uint8_t>(i * 13)) << chip.name;
    EXPECT_EQ(uart_has_fifo(), chip.chip == PcUartChip::UART_16550A) << chip.name;
    from_pc.clear();
    to_pc.clear();
    given = 0;
  }
}

// The stall itself: the line takes a byte and delivers one before the handler
// runs, so its one IIR read reports the received byte while the transmitter
// waits for its turn; on Bochs' rule that read ends the transmitter's cause.
TEST_F(UartChips, ATransmitterCauseEndedByAnotherIsRestarted) {
  for (const Chip& chip : CHIPS) {
    open_on(chip);
    ASSERT_GE(uart_putc('a'), 0);
    pc_dispatch_interrupts();  // 'a' into the UART
    ASSERT_GE(uart_putc('b'), 0);
    std::uint8_t byte = 0;
    ASSERT_TRUE(pc_uart_line_take(com1(), &byte));
    ASSERT_TRUE(pc_uart_line_put(com1(), 'r', false));
    pc_dispatch_interrupts();
    Bytes received;
    for (int i = 0; i < 8; ++i) {
      run();
      for (int c = uart_getc(); c >= 0; c = uart_getc()) received.push_back(static_cast<std::uint8_t>(c));
    }
    from_pc.insert(from_pc.begin(), byte);
    EXPECT_EQ(from_pc, (Bytes{'a', 'b'})) << chip.name;
    EXPECT_EQ(received, Bytes{'r'}) << chip.name;
    from_pc.clear();
  }
}

// The model's three rules, each case a step after the one before: what the
// chip reports as the transmitter-empty cause.
TEST(UartThreRules, TableOfTheChips) {
  struct Case {
    PcUartThreRule rule;
    bool raised_by_enabling, raised_by_rewriting, kept_past_a_higher_cause;
  };
  const Case cases[] = {
      {PcUartThreRule::DATASHEET, true, false, true},
      {PcUartThreRule::EVERY_IER_WRITE, true, true, true},
      {PcUartThreRule::ANY_IIR_READ_ENDS, true, false, false},
  };
  for (const Case& c : cases) {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    PcUart& uart = *pc_uart_at(0x3F8);
    uart.thre_rule = c.rule;
    pc_uart_write(uart, PC_UART_IER, PC_UART_IER_THRE);  // THR is empty
    EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR) == PC_UART_IIR_THRE, c.raised_by_enabling);
    pc_uart_write(uart, PC_UART_IER, PC_UART_IER_THRE);  // already on
    EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR) == PC_UART_IIR_THRE, c.raised_by_rewriting);

    pc_uart_write(uart, PC_UART_DATA, 'x');
    std::uint8_t byte = 0;
    ASSERT_TRUE(pc_uart_line_take(uart, &byte));  // THR empties while enabled: every chip raises it
    pc_uart_write(uart, PC_UART_IER, PC_UART_IER_THRE | PC_UART_IER_RDA);
    ASSERT_TRUE(pc_uart_line_put(uart, 'r', false));
    EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR), PC_UART_IIR_RDA);
    pc_uart_read(uart, PC_UART_DATA);
    EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR) == PC_UART_IIR_THRE, c.kept_past_a_higher_cause);
  }
}

TEST(UartFifo, The16550AsFifoAndTriggerLevel) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  PcUart& uart = *pc_uart_at(0x3F8);
  uart.chip = PcUartChip::UART_16550A;
  pc_uart_write(uart, PC_UART_FCR, PC_UART_FCR_ENABLE | PC_UART_FCR_TRIGGER_8);
  pc_uart_write(uart, PC_UART_IER, PC_UART_IER_RDA);
  EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR), PC_UART_IIR_FIFOS | PC_UART_IIR_NONE);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(pc_uart_line_put(uart, static_cast<std::uint8_t>(i), false));
  EXPECT_FALSE(pc_uart_line_put(uart, 16, false));  // full
  EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR), PC_UART_IIR_FIFOS | PC_UART_IIR_RDA);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pc_uart_read(uart, PC_UART_DATA), i);
  // Below the trigger level the bytes are reported by the timeout.
  EXPECT_EQ(pc_uart_read(uart, PC_UART_IIR), PC_UART_IIR_FIFOS | PC_UART_IIR_TIMEOUT);
  for (int i = 9; i < 16; ++i) EXPECT_EQ(pc_uart_read(uart, PC_UART_DATA), i);
  EXPECT_EQ(pc_uart_read(uart, PC_UART_LSR) & PC_UART_LSR_DR, 0);

  // A 16450 ignores FIFO control: IIR's top bits stay clear.
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  PcUart& old = *pc_uart_at(0x3F8);
  pc_uart_write(old, PC_UART_FCR, PC_UART_FCR_ENABLE);
  EXPECT_EQ(pc_uart_read(old, PC_UART_IIR), PC_UART_IIR_NONE);
}

TEST_F(UartChips, LineErrorsAreCounted) {
  for (const Chip& chip : {CHIPS[0], CHIPS[3]}) {
    open_on(chip);
    ASSERT_TRUE(pc_uart_line_put(com1(), 'a', true));
    pc_dispatch_interrupts();
    com1().lsr |= PC_UART_LSR_OE;  // the chip lost a byte before this one
    ASSERT_TRUE(pc_uart_line_put(com1(), 'b', false));
    pc_dispatch_interrupts();
    EXPECT_EQ(uart_getc(), '!') << chip.name;
    EXPECT_EQ(uart_getc(), 'b') << chip.name;
    EXPECT_EQ(uart_line_errors().framing, 1) << chip.name;
    EXPECT_EQ(uart_line_errors().overruns, 1) << chip.name;
    EXPECT_EQ(com1().fifo_on ? com1().rx_trigger : 0, chip.chip == PcUartChip::UART_16550A ? 8 : 0) << chip.name;
    // The main loop's check may meet a bad byte before the handler does: it
    // is still '!' and still counted.
    ASSERT_GE(uart_putc('x'), 0);
    ASSERT_GE(uart_putc('y'), 0);
    ASSERT_TRUE(pc_uart_line_put(com1(), 'c', true));
    EXPECT_EQ(uart_getc(), '!') << chip.name;
    EXPECT_EQ(uart_line_errors().framing, 2) << chip.name;
  }
}
