// The serial rings under a real interrupt: a timer signal plays the UART's
// handler and breaks into the main loop's ring operations at any instruction,
// as IRQ 4 does on the PC. Each side moves a numbered stream through a ring;
// every byte must come out once, in order, and the counts must balance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "net/link/uart.h"
#include "pc/board.h"

namespace {

constexpr std::uint16_t RING_SIZE = 64;
constexpr std::uint32_t STREAM_BYTES = 300000;
constexpr long INTERRUPT_EVERY_US = 20;
constexpr int PASS_SECONDS = 20;

// What the "handler" does at each interrupt: fills the receive ring with the
// next bytes of its stream and drains the transmit ring, checking it.
UartRing* rx;
UartRing* tx;
volatile std::uint32_t rx_sent;      // bytes the handler put into rx
volatile std::uint32_t tx_taken;     // bytes the handler took from tx
volatile std::uint32_t tx_mistakes;  // bytes out of sequence
volatile std::uint32_t interrupts;

void fake_isr(int) {
  interrupts = interrupts + 1;
  for (int i = 0; i < 8 && rx_sent < STREAM_BYTES; ++i) {
    if (uart_ring_put(rx, static_cast<std::uint8_t>(rx_sent % 251)) < 0) break;
    rx_sent = rx_sent + 1;
  }
  for (int i = 0; i < 8; ++i) {
    const int byte = uart_ring_get(tx);
    if (byte < 0) break;
    if (byte != static_cast<int>(tx_taken % 253)) tx_mistakes = tx_mistakes + 1;
    tx_taken = tx_taken + 1;
  }
}

void interrupts_every(long microseconds) {
  itimerval timer{};
  timer.it_interval.tv_usec = microseconds;
  timer.it_value.tv_usec = microseconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

TEST(UartRingUnderInterrupts, NoByteIsLostOrRepeatedEitherWay) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  rx = uart_ring_new(RING_SIZE);
  tx = uart_ring_new(RING_SIZE);
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(tx, nullptr);
  rx_sent = 0;
  tx_taken = 0;
  tx_mistakes = 0;
  interrupts = 0;

  struct sigaction action{};
  struct sigaction before{};
  action.sa_handler = fake_isr;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  interrupts_every(INTERRUPT_EVERY_US);

  std::uint32_t received = 0, rx_mistakes = 0, tx_queued = 0;
  const time_t end = time(nullptr) + PASS_SECONDS;
  while ((received < STREAM_BYTES || tx_queued < STREAM_BYTES) && time(nullptr) < end) {
    const int byte = uart_ring_get(rx);
    if (byte >= 0) {
      if (byte != static_cast<int>(received % 251)) ++rx_mistakes;
      ++received;
    }
    if (tx_queued < STREAM_BYTES && uart_ring_put(tx, static_cast<std::uint8_t>(tx_queued % 253)) >= 0) ++tx_queued;
  }
  // The handler drains what is left in tx.
  for (int i = 0; i < 1000 && tx_taken < tx_queued; ++i) usleep(100);
  interrupts_every(0);
  sigaction(SIGALRM, &before, nullptr);

  EXPECT_EQ(received, STREAM_BYTES);
  EXPECT_EQ(rx_mistakes, 0u);
  EXPECT_EQ(tx_queued, STREAM_BYTES);
  EXPECT_EQ(tx_taken, STREAM_BYTES);
  EXPECT_EQ(tx_mistakes, 0u);
  // Empty again, both rings count every place free.
  EXPECT_EQ(rx->free, RING_SIZE);
  EXPECT_EQ(tx->free, RING_SIZE);
  EXPECT_GT(interrupts, 1000u) << "too few interrupts to break into the ring operations";
  uart_ring_free(rx);
  uart_ring_free(tx);
}
