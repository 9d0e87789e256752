/*
 * Exercises the DOS services through their software interrupt, and the heap's simulated allocation
 * failures. A DOS test loads a PcRegs with the service number in the high byte of AX, calls
 * pc_int, and reads the outcome from the same registers, the captured console text or the PC's
 * memory. Clock and environment are set before power-on and put back at the end, so that later
 * tests do not inherit them.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/board.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/timer.h"

namespace {

// Shared by the tests because the console hook receives no context argument; power_on empties it.
std::string console;
void capture(const std::uint8_t* bytes, std::uint16_t count) {
  console.append(reinterpret_cast<const char*>(bytes), count);
}

// The text is cleared last, so that neither an earlier test nor the power-on itself leaves
// anything in it.
void power_on() {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  pc_console_set_hook(capture);
  console.clear();
}

// Writes no terminator: the services tested here stop at a '$' or at a byte count. The offset
// wraps within the segment.
void poke_text(std::uint16_t segment, std::uint16_t offset, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    pc_pokeb(segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(text[i]));
  }
}

}  // namespace

TEST(PcDos, StandardOutputReachesTheConsole) {
  power_on();
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_PUT_CHAR, 0);
  regs.dx = 'A';
  pc_int(PC_INT_DOS, regs);

  poke_text(0x2000, 0x0100, "dollar ends it$not this");
  regs = PcRegs{};
  regs.ax = pc_word(PC_DOS_PUT_STRING, 0);
  regs.ds = 0x2000;
  regs.dx = 0x0100;
  pc_int(PC_INT_DOS, regs);

  std::string long_text(100, 'w');  // longer than one copy chunk, with a '$' inside
  // This service goes by the count in CX, so the '$' must come out like any other byte.
  long_text[70] = '$';
  poke_text(0x2000, 0x0200, long_text);
  regs = PcRegs{};
  regs.ax = pc_word(PC_DOS_WRITE, 0);
  regs.bx = 1;
  regs.cx = 100;
  regs.ds = 0x2000;
  regs.dx = 0x0200;
  // Set beforehand, so that the check below proves that success clears it.
  regs.flags = PC_FLAG_CARRY;
  pc_int(PC_INT_DOS, regs);
  EXPECT_EQ(regs.ax, 100);
  EXPECT_FALSE(regs.flags & PC_FLAG_CARRY);
  EXPECT_EQ(console, "Adollar ends it" + long_text);

  // The other registers keep their values from the successful call, so only the handle differs.
  regs.ax = pc_word(PC_DOS_WRITE, 0);
  regs.bx = 5;  // no such handle
  pc_int(PC_INT_DOS, regs);
  EXPECT_EQ(regs.ax, 6);
  EXPECT_TRUE(regs.flags & PC_FLAG_CARRY);
  // Still 1 + 14 + 100 characters: the failed write printed nothing.
  EXPECT_EQ(console.size(), 1 + 14 + 100u);
}

TEST(PcHeap, FailsTheAllocationsTheTestAsksFor) {
  power_on();
  // Lets one allocation through, fails the next two, then allows them again. Failed ones do not
  // count as blocks, which leaves two to free.
  pc_heap_fail(1, 2);
  void* first = pc_heap_alloc(16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(pc_heap_alloc(16), nullptr);
  EXPECT_EQ(pc_heap_alloc(16), nullptr);
  void* fourth = pc_heap_alloc(16);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(pc_heap_blocks(), 2);
  pc_heap_free(first);
  pc_heap_free(fourth);
  pc_heap_free(nullptr);
  EXPECT_EQ(pc_heap_blocks(), 0);
}

namespace {
struct DosMoment {
  std::uint16_t year;
  std::uint8_t month, day, weekday, hour, minute, second;
};

// The date comes back with the year in CX, month and day in the halves of DX and the weekday in
// AL, where 0 is Sunday. The time has hour and minute in the halves of CX and the second in DH; DL
// is not read.
DosMoment dos_now() {
  PcRegs date{};
  date.ax = pc_word(PC_DOS_GET_DATE, 0);
  pc_int(PC_INT_DOS, date);
  PcRegs time{};
  time.ax = pc_word(PC_DOS_GET_TIME, 0);
  pc_int(PC_INT_DOS, time);
  return DosMoment{date.cx, pc_high(date.dx), pc_low(date.dx), pc_low(date.ax),
                   pc_high(time.cx), pc_low(time.cx), pc_high(time.dx)};
}

struct ClockCase {
  std::int64_t seconds;  // local seconds since 1970 at power-on
  std::uint32_t ticks;   // ticks counted since
  DosMoment expected;
};
}  // namespace

// The date and time services count from the host's clock at power-on, roll over
// midnight, month and leap-year ends, and never go below DOS's first date.
TEST(PcDos, DateAndTimeFollowTheClockFromPowerOn) {
  const ClockCase cases[] = {
      {0, 0, {1980, 1, 1, 2, 0, 0, 0}},                       // before 1980: DOS's first day
      {1798675200, 0, {2026, 12, 31, 4, 0, 0, 0}},            // a Thursday
      {1798675200 + 86399, 18, {2026, 12, 31, 4, 23, 59, 59}},  // 23:59:59 plus 18 ticks (0.99 s)
      {1798675200 + 86399, 19, {2027, 1, 1, 5, 0, 0, 0}},     // plus 19 ticks (1.04 s): the new year
      {951782400, 0, {2000, 2, 29, 2, 0, 0, 0}},              // a leap day
      {1798675200 + 13 * 3600 + 5 * 60 + 7, 0, {2026, 12, 31, 4, 13, 5, 7}},
      {4102444799, 0, {2099, 12, 31, 4, 23, 59, 59}},
  };
  for (const ClockCase& c : cases) {
    // Must precede power_on, which takes this clock as its starting point. Each case expects only
    // its own ticks, so the 18 of one must not carry over into the next.
    pc_dos_set_clock(c.seconds, 0);
    power_on();
    pc_timer_advance(c.ticks);
    const DosMoment now = dos_now();
    EXPECT_EQ(now.year, c.expected.year) << c.seconds;
    EXPECT_EQ(now.month, c.expected.month) << c.seconds;
    EXPECT_EQ(now.day, c.expected.day) << c.seconds;
    EXPECT_EQ(now.weekday, c.expected.weekday) << c.seconds;
    EXPECT_EQ(now.hour, c.expected.hour) << c.seconds;
    EXPECT_EQ(now.minute, c.expected.minute) << c.seconds;
    EXPECT_EQ(now.second, c.expected.second) << c.seconds;
  }
  pc_dos_set_clock(0, 0);
}

TEST(PcDos, TheEnvironmentStandsBehindThePsp) {
  pc_dos_env_clear();
  EXPECT_TRUE(pc_dos_env_set("TZ", "UTC-01:00"));
  EXPECT_TRUE(pc_dos_env_set("IP", "10.0.2.15"));
  // The replaced entry moves to the end, which is why IP comes first in the block below.
  EXPECT_TRUE(pc_dos_env_set("TZ", "UTC+05:00"));  // replaces, keeps one entry
  EXPECT_FALSE(pc_dos_env_set("", "x"));
  EXPECT_FALSE(pc_dos_env_set("A=B", "x"));
  // The value alone is as long as the whole environment, leaving no room for the name, the '=' and
  // the closing zero.
  EXPECT_FALSE(pc_dos_env_set("BIG", std::string(PC_DOS_ENV_SIZE, 'x').c_str()));
  power_on();
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_PSP, 0);
  pc_int(PC_INT_DOS, regs);
  // The PSP's segment is in BX, and the word read from it is itself a segment, where the block
  // starts at offset 0.
  const std::uint16_t env = pc_peekw(regs.bx, PC_DOS_PSP_ENVIRONMENT);
  std::string block;
  for (std::uint16_t i = 0; i < 40; ++i) block += static_cast<char>(pc_peekb(env, i));
  // The explicit length keeps the string from ending at its first zero. Each entry is 12
  // characters and a zero, 26 bytes for both; the next zero ends the list, and one more follows.
  // The refused entries must have left no trace.
  EXPECT_EQ(block.substr(0, 28), std::string("IP=10.0.2.15\0TZ=UTC+05:00\0\0", 28));
  pc_dos_env_clear();
}
