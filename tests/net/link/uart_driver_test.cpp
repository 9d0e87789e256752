#include <gtest/gtest.h>

#include "link_fixture.h"
#include "net/link/uart.h"
#include "pc/heap.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/vectors.h"

namespace {

class UartDriver : public LinkFixture {
 protected:
  void open_9600() {
    ASSERT_EQ(uart_open('1'), 1);
    uart_set_params("9600", '8', 'N', '1');
  }
  // Reads until uart_getc returns -1. The limit of 10000 ends the loop should the ring never run
  // dry; it lies above the 5000 bytes of the largest flood.
  Bytes drain() {
    Bytes got;
    for (int c = uart_getc(); c >= 0 && got.size() < 10000; c = uart_getc()) got.push_back(static_cast<std::uint8_t>(c));
    return got;
  }
};

// The latch is two registers: dlm 0x01 and dll 0x80 give 0x0180, or 384.
std::uint16_t divisor(const PcUart& uart) { return static_cast<std::uint16_t>(uart.dll | uart.dlm << 8); }

}  // namespace

TEST(UartRing, KeepsOrderAcrossTheWrapAndReportsFreePlaces) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  UartRing* ring = uart_ring_new(3);
  ASSERT_NE(ring, nullptr);
  // An empty ring answers -1, which no stored byte can be mistaken for: 0xFF comes back as 255
  // below.
  EXPECT_EQ(uart_ring_get(ring), -1);
  for (int round = 0; round < 4; ++round) {  // each round moves the positions on by two
    // A put returns the places left after it, so 2 of 3 here.
    EXPECT_EQ(uart_ring_put(ring, 0xFF), 2);
    EXPECT_EQ(uart_ring_put(ring, static_cast<std::uint8_t>(round)), 1);
    EXPECT_EQ(uart_ring_get(ring), 255);
    EXPECT_EQ(uart_ring_get(ring), round);
  }
  // Eight bytes have passed through the three places by now, so this fill starts from positions
  // that have already wrapped.
  EXPECT_EQ(uart_ring_put(ring, 1), 2);
  EXPECT_EQ(uart_ring_put(ring, 2), 1);
  EXPECT_EQ(uart_ring_put(ring, 3), 0);
  EXPECT_EQ(uart_ring_put(ring, 4), -1);
  // The refused byte changes nothing: no place is free and the oldest byte is still the first to
  // come out.
  EXPECT_EQ(ring->free, 0);
  EXPECT_EQ(uart_ring_get(ring), 1);
  uart_ring_free(ring);
  EXPECT_EQ(pc_heap_blocks(), 0);
  pc_heap_fail(0, 1);
  EXPECT_EQ(uart_ring_new(3), nullptr);
}

TEST_F(UartDriver, BytesMoveBothWaysIncluding0xFF) {
  open_9600();
  feed({0x00, 0x41, 0xFF, 0xC0});
  EXPECT_EQ(drain(), (Bytes{0x00, 0x41, 0xFF, 0xC0}));
  EXPECT_EQ(uart_getc(), -1);
  // The idle transmitter takes the first byte at once; the second waits.
  EXPECT_EQ(uart_putc(0xFF), UART_TX_SIZE - 1);
  EXPECT_EQ(uart_tx_room(), UART_TX_SIZE);
  EXPECT_EQ(uart_putc(0x00), UART_TX_SIZE - 1);
  run();
  EXPECT_EQ(from_pc, (Bytes{0xFF, 0x00}));
  // The handler switched transmitter interrupts off with the ring empty; the
  // next byte switches them on again.
  EXPECT_EQ(com1().ier, 0x0D);
  EXPECT_EQ(uart_putc('z'), UART_TX_SIZE - 1);
  run();
  EXPECT_EQ(from_pc.back(), 'z');
}

TEST_F(UartDriver, AFullTransmitRingKeepsSendingAndTakesBytesAgainAfterOne) {
  open_9600();
  // The first byte goes straight into the idle UART, the rest fill the ring.
  ASSERT_EQ(uart_putc(0), UART_TX_SIZE - 1);
  for (int i = 1; i <= UART_TX_SIZE; ++i) ASSERT_EQ(uart_putc(static_cast<std::uint8_t>(i)), UART_TX_SIZE - i);
  const std::uint32_t writes = pc_port_write_count();
  EXPECT_EQ(uart_putc(0xEE), -1);
  EXPECT_EQ(pc_port_write_count(), writes + 1);  // only uart_raise_dtr's write: the enable register is left alone
  std::uint8_t first = 0xEE;
  ASSERT_TRUE(pc_uart_line_take(com1(), &first));  // the line takes one byte
  from_pc.push_back(first);
  pc_dispatch_interrupts();  // the handler moves the next byte into the UART
  EXPECT_EQ(uart_putc(0xAA), 0);
  EXPECT_EQ(uart_putc(0xBB), -1);
  run();
  ASSERT_EQ(from_pc.size(), UART_TX_SIZE + 2u);
  for (int i = 0; i <= UART_TX_SIZE; ++i) ASSERT_EQ(from_pc[i], static_cast<std::uint8_t>(i)) << i;
  EXPECT_EQ(from_pc[UART_TX_SIZE + 1], 0xAA);
}

TEST_F(UartDriver, OneInterruptServesEveryPendingCause) {
  open_9600();
  uart_putc('t');
  ASSERT_TRUE(pc_uart_line_put(com1(), 'r', false));  // arrives before the handler runs
  pc_dispatch_interrupts();
  EXPECT_EQ(uart_getc(), 'r');
  // Had the handler left the transmitter cause pending, the line would have
  // stayed high and no later edge would ever call it again.
  EXPECT_TRUE(pc_uart_line_holds(com1()));
  run();
  EXPECT_EQ(from_pc, (Bytes{'t'}));
}

TEST_F(UartDriver, AFullReceiveRingLosesTheBytesThatFollow) {
  open_9600();
  // The flood has to be longer than UART_RX_SIZE for the ring to overflow.
  Bytes flood(5000);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i);
  feed(flood);
  // Queues nothing but runs the line again, so that late bytes of the flood meet the full ring and
  // not a drained one.
  feed({});
  const Bytes got = drain();
  // The oldest bytes are kept and the newcomers lost; nothing already stored is overwritten.
  EXPECT_EQ(got, Bytes(flood.begin(), flood.begin() + UART_RX_SIZE));
  feed({0x42});
  EXPECT_EQ(uart_getc(), 0x42);
}

TEST_F(UartDriver, ALineErrorYieldsBangInPlace) {
  open_9600();
  // The final 3 spoils every third byte, here 'c' and 'f'. Each is replaced and not removed, so
  // seven bytes still arrive.
  pc_serial_set_faults(COM1, PC_SERIAL_TO_PC, PcSerialFaults{0, nullptr, 0, 0, 3});
  feed({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  EXPECT_EQ(drain(), (Bytes{'a', 'b', '!', 'd', 'e', '!', 'g'}));
}

TEST_F(UartDriver, RateTextGivesTheDivisor) {
  struct Case {
    const char* rate;
    std::uint16_t divisor;
  };
  // The divisor is 115200 / rate, so 19200 gives 6. Leading white space and a sign are accepted
  // and reading stops at the first other character. Text without a leading number, or zero, gives
  // 48, which is 2400 baud. "-9600" gives -12, kept as 0xFFF4 in 16 bits.
  const Case cases[] = {
      {"9600", 12},  {"0", 48},        {"x12", 48},      {"", 48},       {" \t+19200", 6},
      {"300", 384},  {"9600baud", 12}, {"115200", 1},    {"-9600", 0xFFF4},
      {"230400", 1},  // above the chip's fastest: the fastest
  };
  open_9600();
  for (const Case& c : cases) {
    uart_set_params(c.rate, '8', 'N', '1');
    EXPECT_EQ(divisor(com1()), c.divisor) << '"' << c.rate << '"';
  }
}

TEST_F(UartDriver, ParameterCharactersGiveTheLineControl) {
  struct Case {
    char data, parity, stop;
    std::uint8_t lcr;
  };
  // The low two bits hold the data bits less 5, 0x04 selects the longer stop, and parity adds 0x08
  // for odd or 0x18 for even. So 7E2 is 0x02 + 0x18 + 0x04 = 0x1E.
  const Case cases[] = {
      {'8', 'N', '1', 0x03}, {'7', 'E', '1', 0x1A}, {'7', 'e', '2', 0x1E}, {'5', 'O', '1', 0x08},
      {'6', 'o', '2', 0x05 | 0x08}, {'8', 'S', '1', 0x2B}, {'5', 's', '2', 0x2C}, {'8', 'n', '1', 0x03},
      {'9', 'x', '3', 0x03},  // unknown characters: 8 data bits, no parity, 1 stop bit
  };
  open_9600();
  for (const Case& c : cases) {
    uart_set_params("9600", c.data, c.parity, c.stop);
    EXPECT_EQ(com1().lcr, c.lcr) << c.data << c.parity << c.stop;
    // 0x0D enables the received data, line status and modem status interrupts. The transmitter's
    // bit, 0x02, stays off while nothing is queued.
    EXPECT_EQ(com1().ier, 0x0D);
    EXPECT_EQ(com1().mcr, 0x09);
  }
}

TEST(UartDriverPorts, CharacterSelectsBasePortAndIrq) {
  struct Case {
    char port;
    std::uint16_t base;
    std::uint8_t irq;
  };
  const Case cases[] = {
      {'1', 0x3F8, 4}, {'2', 0x2F8, 3}, {'3', 0x3E8, 4}, {'4', 0x2E8, 3}, {'P', 0x8070, 4}, {'Z', 0x3F8, 4}, {'p', 0x3F8, 4},
  };
  for (const Case& c : cases) {
    // A new power-on for each case gives a fresh mask, vector table and write log.
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    ASSERT_EQ(uart_open(c.port), 1) << c.port;
    EXPECT_EQ(pc_inb(PC_PIC_MASK), PC_PIC_POWER_ON_MASK & ~(1u << c.irq)) << c.port;
    // IRQ 0 to 7 use vectors 8 to 15, so IRQ 4 is vector 0x0C.
    EXPECT_EQ(pc_vector_get(static_cast<std::uint8_t>(8 + c.irq)), pc_code_address(uart_isr)) << c.port;
    // The modem control register, DTR and OUT2, was written at the selected base.
    bool wrote_mcr = false;
    for (std::uint16_t i = 0; i < pc_port_log_size(); ++i) {
      const PcPortWrite w = pc_port_log_entry(i);
      if (w.port == c.base + 4 && w.value == 0x09) wrote_mcr = true;
      EXPECT_TRUE(w.port == PC_PIC_MASK || (w.port >= c.base && w.port < c.base + 8)) << c.port << " " << w.port;
    }
    EXPECT_TRUE(wrote_mcr) << c.port;
    uart_close();
  }
}

namespace {
// Only its address matters, as a vector value that differs from the one found at power-on.
void old_handler() {}
}  // namespace

TEST_F(UartDriver, CloseRestoresEverythingOpenChanged) {
  const PcFarPtr old = pc_code_address(old_handler);
  pc_vector_set(0x0C, old);
  pc_outb(COM1 + 3, 0x9A);  // 7E1 with the latch open: divisor 0x0180 (300 baud)
  pc_outb(COM1 + 0, 0x80);
  pc_outb(COM1 + 1, 0x01);
  // Clearing bit 7 closes the latch, so that the later write to COM1 + 1 reaches the interrupt
  // enable register and not the divisor's high byte.
  pc_outb(COM1 + 3, 0x1A);
  pc_outb(COM1 + 4, 0x03);
  pc_outb(COM1 + 1, 0x02);
  pc_outb(PC_PIC_MASK, 0xBA);  // IRQ 4 masked, and IRQ 1 too

  open_9600();
  EXPECT_EQ(divisor(com1()), 12);
  feed({1, 2, 3});
  uart_putc(9);
  run();
  uart_close();

  // Unlike the registers below, this one does not return to its earlier value, 0x02: a closed port
  // is left with its interrupts off.
  EXPECT_EQ(com1().ier, 0x00);
  EXPECT_EQ(com1().lcr, 0x1A);
  EXPECT_EQ(divisor(com1()), 0x0180);
  EXPECT_EQ(com1().mcr, 0x03);
  EXPECT_EQ(pc_inb(PC_PIC_MASK), 0xBA);
  EXPECT_EQ(pc_vector_get(0x0C), old);
  EXPECT_EQ(pc_heap_blocks(), 0);

  // With the port closed these calls must not touch the hardware. A second close has to be
  // harmless too, because TearDown closes once more.
  const std::uint32_t writes = pc_port_write_count();
  EXPECT_EQ(uart_getc(), -1);
  EXPECT_EQ(uart_putc(1), -1);
  uart_set_params("9600", '8', 'N', '1');
  uart_close();
  EXPECT_EQ(pc_port_write_count(), writes);
}

TEST_F(UartDriver, AFailedOpenTouchesNothing) {
  for (std::uint16_t successes : {std::uint16_t{0}, std::uint16_t{1}}) {  // the receive ring, then the transmit ring, finds no room
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    pc_heap_fail(successes, 1);
    EXPECT_EQ(uart_open('1'), 0);
    // With one success the receive ring was allocated before the transmit ring failed, so it must
    // have been given back.
    EXPECT_EQ(pc_heap_blocks(), 0);
    uart_set_params("9600", '8', 'N', '1');
    uart_raise_dtr();
    EXPECT_EQ(uart_putc('x'), -1);
    EXPECT_EQ(uart_getc(), -1);
    uart_close();
    EXPECT_EQ(pc_port_write_count(), 0u) << successes;
    // Vector 0x0B belongs to IRQ 3, which opening port '1' does not concern, so it serves as the
    // untouched value.
    EXPECT_EQ(pc_vector_get(0x0C), pc_vector_get(0x0B));  // still the BIOS's
  }
}

TEST_F(UartDriver, RingIndicatorSeenByTheHandlerStopsRaisingDtr) {
  open_9600();
  // 0x08 keeps OUT2 set, which on a PC lets the UART's interrupt through, and clears only DTR.
  pc_outb(COM1 + 4, 0x08);  // someone drops DTR
  uart_putc('a');
  EXPECT_EQ(com1().mcr & 0x01, 0x01);  // no ring indicated: DTR goes up again
  pc_uart_line_modem(com1(), PC_UART_MODEM_ATTACHED | PC_UART_MSR_RI);
  run();  // the modem status interrupt records the ring
  pc_outb(COM1 + 4, 0x08);
  uart_putc('b');
  // Once a ring was recorded, uart_putc leaves DTR down, yet 'b' is still sent.
  EXPECT_EQ(com1().mcr & 0x01, 0x00);
  run();
  EXPECT_EQ(from_pc, (Bytes{'a', 'b'}));
}
