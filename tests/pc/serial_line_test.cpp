#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/board.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/serial_line.h"
#include "pc/uart.h"
#include "pc/vectors.h"

namespace {

constexpr std::uint16_t COM1 = 0x3F8;

// The far end: bytes queued for the PC, bytes the PC sent.
struct Endpoint {
  std::string to_pc;
  std::size_t next = 0;
  std::string from_pc;
  bool refuse = false;
  bool echo = false;  // every byte the PC sends comes back
};
Endpoint far_end;

bool give(void* context, std::uint8_t* byte) {
  auto* e = static_cast<Endpoint*>(context);
  if (e->next >= e->to_pc.size()) return false;
  *byte = static_cast<std::uint8_t>(e->to_pc[e->next++]);
  return true;
}
std::size_t waiting(void* context) {
  auto* e = static_cast<Endpoint*>(context);
  return e->to_pc.size() - e->next;
}
bool take(void* context, std::uint8_t byte) {
  auto* e = static_cast<Endpoint*>(context);
  if (e->refuse) return false;
  e->from_pc.push_back(static_cast<char>(byte));
  if (e->echo) e->to_pc.push_back(static_cast<char>(byte));
  return true;
}

// A small interrupt-driven port on COM1: what it receives goes to `received`
// ('#' for a byte with a line error); it sends `to_send` bytes counting up from 'a'.
std::string received;
std::uint32_t to_send;
std::uint8_t next_out = 'a';

void test_isr() {
  for (int pass = 0; pass < 16; ++pass) {
    const std::uint8_t cause = pc_inb(COM1 + PC_UART_IIR) & 0x0F;
    if (cause == PC_UART_IIR_RLS) {
      pc_inb(COM1 + PC_UART_LSR);
      pc_inb(COM1 + PC_UART_DATA);
      received.push_back('#');
    } else if (cause == PC_UART_IIR_RDA) {
      received.push_back(static_cast<char>(pc_inb(COM1 + PC_UART_DATA)));
    } else if (cause == PC_UART_IIR_THRE) {
      if (to_send > 0) {
        --to_send;
        pc_outb(COM1 + PC_UART_DATA, next_out++);
      } else {
        pc_outb(COM1 + PC_UART_IER, PC_UART_IER_RDA | PC_UART_IER_RLS);
      }
    } else {
      break;
    }
  }
  pc_outb(PC_PIC_COMMAND, PC_PIC_EOI);
}

// Powers on, attaches the far end and opens COM1 at `divisor`, 8N1. With
// `counted`, the far end says how many bytes it holds.
void open_port(std::uint8_t speed, std::uint16_t divisor = 12, std::uint32_t sending = 0, bool counted = false) {
  received.clear();
  next_out = 'a';
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  ASSERT_TRUE(pc_serial_attach(COM1, PcSerialEndpoint{give, take, &far_end, counted ? waiting : nullptr}, speed));
  pc_vector_set(0x0C, pc_code_address(test_isr));
  pc_outb(COM1 + PC_UART_LCR, 0x83);
  pc_outb(COM1 + PC_UART_DATA, static_cast<std::uint8_t>(divisor & 0xFF));
  pc_outb(COM1 + PC_UART_IER, static_cast<std::uint8_t>(divisor >> 8));
  pc_outb(COM1 + PC_UART_LCR, 0x03);
  pc_outb(COM1 + PC_UART_MCR, PC_UART_MCR_DTR | PC_UART_MCR_OUT2);
  to_send = sending;
  pc_outb(COM1 + PC_UART_IER, PC_UART_IER_RDA | PC_UART_IER_RLS | (sending ? PC_UART_IER_THRE : 0));
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(PC_PIC_POWER_ON_MASK & ~0x10));
}

}  // namespace

TEST(PcSerialLine, PacedLineMovesBytesAtTheProgrammedSpeed) {
  struct Case {
    std::uint16_t divisor;
    std::uint64_t step_ns;  // how often the host runs the line
    std::size_t per_second;
  };
  const Case cases[] = {
      {12, 1'000'000, 960},        // 9600 baud 8N1
      {12, 54'925'000, 960},       // once a timer tick
      {12, 1'000'000'000, 960},    // once a second
      {96, 10'000'000, 120},       // 1200 baud
  };
  for (const Case& c : cases) {
    far_end = Endpoint{};
    far_end.to_pc.assign(3000, 'r');
    received.clear();
    open_port(PC_SERIAL_PACED, c.divisor, 3000);
    for (std::uint64_t second = 1; second <= 2; ++second) {
      for (std::uint64_t t = (second - 1) * 1'000'000'000; t < second * 1'000'000'000; t += c.step_ns) {
        pc_serial_run(t);
      }
      pc_serial_run(second * 1'000'000'000);
      EXPECT_EQ(received.size(), c.per_second * second) << c.divisor << " " << c.step_ns;
      EXPECT_EQ(far_end.from_pc.size(), c.per_second * second) << c.divisor << " " << c.step_ns;
    }
  }
}

TEST(PcSerialLine, FullSpeedMovesARunsWorthAtOnceInOrder) {
  far_end = Endpoint{};
  for (int i = 0; i < 1500; ++i) far_end.to_pc.push_back(static_cast<char>(i * 7));
  open_port(PC_SERIAL_FULL_SPEED, 12, 1500);
  pc_serial_run(0);
  EXPECT_EQ(received.size(), PC_SERIAL_RUN_BYTES);
  EXPECT_EQ(far_end.from_pc.size(), PC_SERIAL_RUN_BYTES);
  pc_serial_run(0);
  EXPECT_EQ(received, far_end.to_pc);
  ASSERT_EQ(far_end.from_pc.size(), 1500u);
  for (std::size_t i = 0; i < 1500; ++i) ASSERT_EQ(far_end.from_pc[i], static_cast<char>('a' + i)) << i;
  std::uint64_t when = 0;
  EXPECT_FALSE(pc_serial_deadline(&when));  // a full-speed line never waits for time
}

namespace {
bool is_x(std::uint8_t byte) { return byte == 'x'; }
}  // namespace

TEST(PcSerialLine, FaultsHitTheBytesTheyName) {
  struct Case {
    std::uint8_t direction;
    PcSerialFaults faults;
    const char* sent;
    const char* arrived;
  };
  const Case cases[] = {
      {PC_SERIAL_TO_PC, {3, nullptr, 0, 0, 0}, "abcdefg", "abdeg"},
      {PC_SERIAL_TO_PC, {0, is_x, 0, 0, 0}, "axbxxc", "abc"},
      {PC_SERIAL_TO_PC, {0, nullptr, 2, 0x20, 0}, "ABCD", "AbCd"},
      {PC_SERIAL_TO_PC, {0, nullptr, 0, 0, 2}, "abcde", "a#c#e"},
      {PC_SERIAL_FROM_PC, {2, nullptr, 0, 0, 0}, "abcde", "ace"},
      {PC_SERIAL_FROM_PC, {0, nullptr, 3, 0x01, 0}, "abcdef", "abbdeg"},
      {PC_SERIAL_FROM_PC, {0, nullptr, 0, 0, 1}, "abc", "abc"},  // framing errors exist only towards the PC
  };
  for (const Case& c : cases) {
    far_end = Endpoint{};
    const std::string sent = c.sent;
    if (c.direction == PC_SERIAL_TO_PC) far_end.to_pc = sent;
    open_port(PC_SERIAL_FULL_SPEED, 12, c.direction == PC_SERIAL_FROM_PC ? static_cast<std::uint32_t>(sent.size()) : 0);
    pc_serial_set_faults(COM1, c.direction, c.faults);
    pc_serial_run(0);
    EXPECT_EQ(c.direction == PC_SERIAL_TO_PC ? received : far_end.from_pc, c.arrived) << c.sent;
  }
}

TEST(PcSerialLine, BytesWaitWhileNobodyReadsTheReceiver) {
  far_end = Endpoint{};
  far_end.to_pc = "hello";
  received.clear();
  open_port(PC_SERIAL_FULL_SPEED);
  pc_outb(PC_PIC_MASK, PC_PIC_POWER_ON_MASK);  // nothing serves IRQ 4
  pc_serial_run(0);
  pc_serial_run(0);
  EXPECT_EQ(received, "");
  // One byte in the receiver, one on the wire, one handed over; the rest
  // still at the far end.
  EXPECT_EQ(far_end.next, 3u);
  pc_outb(PC_PIC_MASK, static_cast<std::uint8_t>(PC_PIC_POWER_ON_MASK & ~0x10));
  pc_serial_run(0);
  EXPECT_EQ(received, "hello");
}

TEST(PcSerialLine, ARefusedByteIsOfferedAgainAndStallsTheWire) {
  far_end = Endpoint{};
  far_end.refuse = true;
  next_out = 'a';
  open_port(PC_SERIAL_PACED, 12, 3);
  pc_serial_run(0);
  pc_serial_run(5'000'000);
  EXPECT_EQ(far_end.from_pc, "");
  std::uint64_t when = 0;
  EXPECT_FALSE(pc_serial_deadline(&when));  // it waits for the far end, not for time
  far_end.refuse = false;
  pc_serial_run(6'000'000);
  EXPECT_EQ(far_end.from_pc, "a");          // the stalled byte; the next needs its own byte time
  pc_serial_run(6'000'000 + 2'000'000'000 / 960);
  EXPECT_EQ(far_end.from_pc, "abc");
}

TEST(PcSerialLine, DeadlineIsTheEndOfTheByteOnTheWire) {
  far_end = Endpoint{};
  far_end.to_pc.assign(1, 'z');  // (a literal here trips a false -Wrestrict of g++ 12 at -O3)
  received.clear();
  open_port(PC_SERIAL_PACED);
  std::uint64_t when = 0;
  EXPECT_FALSE(pc_serial_deadline(&when));  // not run yet
  pc_serial_run(1'000);
  ASSERT_TRUE(pc_serial_deadline(&when));
  EXPECT_EQ(when, 1'000 + 1'041'666u);
  pc_serial_run(when - 1);
  EXPECT_EQ(received, "");
  pc_serial_run(when);
  EXPECT_EQ(received, "z");
  EXPECT_FALSE(pc_serial_deadline(&when));
}

namespace {
constexpr std::uint64_t BYTE_NS_9600 = 1'041'666;  // 1/960 s, rounded down
constexpr std::uint64_t TICK_NS = 54'925'494;

// Runs the line as the host does: at every time it names, until `until`.
// How many runs that took.
int run_at_deadlines(std::uint64_t until) {
  std::uint64_t when = 0;
  int runs = 1;
  for (; pc_serial_deadline(&when) && when <= until; ++runs) pc_serial_run(when);
  pc_serial_run(until);
  return runs;
}
}  // namespace

TEST(PcSerialLine, AByteHandedToAnIdleLineStartsWhenHandedOver) {
  // The line last ran `idle_ns` before the frame was handed over: an idle
  // line runs rarely (once a tick when nothing else happens).
  // With `counted`, the host is woken once a batch, not once a byte.
  struct Case {
    std::uint64_t idle_ns;
    std::size_t bytes;
    bool counted;
  };
  const Case cases[] = {{TICK_NS, 1, false}, {TICK_NS, 86, false}, {1'000'000, 86, false}, {0, 86, false},
                        {TICK_NS, 960, false}, {TICK_NS, 86, true}, {TICK_NS, 960, true}};
  for (const Case& c : cases) {
    far_end = Endpoint{};
    open_port(PC_SERIAL_PACED, 12, 0, c.counted);
    const std::uint64_t handed = 5 * TICK_NS;
    pc_serial_run(handed - c.idle_ns);
    far_end.to_pc.assign(c.bytes, 'p');
    pc_serial_run(handed);
    // Back to back from the moment of the hand-over: n bytes take n/960 s.
    const std::uint64_t last_ends = handed + c.bytes * 1'000'000'000 / 960;
    const int runs = run_at_deadlines(last_ends - 1);
    EXPECT_EQ(received.size(), c.bytes - 1) << c.idle_ns << " " << c.bytes;
    run_at_deadlines(last_ends);
    EXPECT_EQ(received.size(), c.bytes) << c.idle_ns << " " << c.bytes;
    const std::uint64_t batches = (last_ends - handed) / PC_SERIAL_BATCH_NS + 2;
    if (c.counted) EXPECT_LE(runs, static_cast<int>(batches)) << c.bytes;
    else EXPECT_GE(runs, static_cast<int>(c.bytes)) << c.bytes;
  }
}

TEST(PcSerialLine, AByteTheSystemWritesStartsWhenWritten) {
  far_end = Endpoint{};
  open_port(PC_SERIAL_PACED);
  pc_serial_run(0);
  pc_serial_run(TICK_NS);  // the line was idle at the last run
  const std::uint64_t written = TICK_NS + 40'000'000;
  to_send = 2;             // the system starts sending: transmitter-empty interrupts on
  pc_outb(COM1 + PC_UART_IER, PC_UART_IER_RDA | PC_UART_IER_RLS | PC_UART_IER_THRE);
  pc_serial_run(written);
  run_at_deadlines(written + BYTE_NS_9600 - 1);
  EXPECT_EQ(far_end.from_pc, "");
  run_at_deadlines(written + BYTE_NS_9600);
  EXPECT_EQ(far_end.from_pc, "a");
  run_at_deadlines(written + 2'000'000'000 / 960);
  EXPECT_EQ(far_end.from_pc, "ab");
}

TEST(PcSerialLine, AnAnswerAtOnceStartsWhenTheByteItAnswersEnds) {
  // A far end that answers each byte as it gets it; one run covers both.
  far_end = Endpoint{};
  far_end.echo = true;
  open_port(PC_SERIAL_PACED, 12, 1);
  pc_serial_run(0);
  const std::uint64_t echo_ends = 2 * BYTE_NS_9600;  // each end falls on a whole nanosecond
  pc_serial_run(echo_ends - 1);
  EXPECT_EQ(far_end.from_pc, "a");
  EXPECT_EQ(received, "");
  pc_serial_run(echo_ends);
  EXPECT_EQ(received, "a");
}

TEST(PcSerialLine, AHostThatRunsTheLineOnlyAtItsDeadlinesKeepsUp) {
  // 960 bytes wait at the far end, a second of line. Run only when the line
  // names a time, as the host's wait does, the PC has in 100 ms about what
  // the line carries in that time (96 bytes), however the far end counts.
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted);
    far_end = Endpoint{};
    far_end.to_pc.assign(960, 'w');
    open_port(PC_SERIAL_PACED, 12, 0, counted);
    pc_serial_run(0);
    std::uint64_t when = 0;
    for (int runs = 0; runs < 1000 && pc_serial_deadline(&when) && when <= 100'000'000; ++runs) pc_serial_run(when);
    EXPECT_GE(received.size(), 74u);
    EXPECT_LE(received.size(), 97u);
  }
}
