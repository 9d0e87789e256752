/*
 * Checks the PC beneath DOS: segmented addressing, the video and keyboard BIOS services, and the
 * timer's tick arithmetic. The memory and BIOS tests power on first to start from a known state,
 * and the BIOS calls take and return their values in one PcRegs. The timer tests do without
 * power-on.
 */
#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "pc/board.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/timer.h"

TEST(PcMemory, WrapsLikeTheProcessor) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  pc_pokew(0xB800, 0xFFFF, 0x1234);  // the high byte wraps to offset 0 of the segment
  EXPECT_EQ(pc_peekb(0xB800, 0xFFFF), 0x34);
  EXPECT_EQ(pc_peekb(0xB800, 0x0000), 0x12);
  // 0xFFFF0 + 0x10 needs a 21st address bit, which is dropped.
  pc_pokeb(0xFFFF, 0x0010, 0xAA);  // linear 0x100000 wraps to 0
  EXPECT_EQ(pc_peekb(0, 0), 0xAA);
}

TEST(PcBios, VideoServiceReportsModeAndPageAndMovesTheCursor) {
  pc_power_on(PcConfig{7, 0x3B4, 0x1000, 2}, PcBoard{nullptr, nullptr});
  PcRegs regs{};
  regs.ax = 0x0F00;
  pc_int(PC_INT_VIDEO, regs);
  EXPECT_EQ(pc_low(regs.ax), 7);
  EXPECT_EQ(pc_high(regs.ax), 80);
  EXPECT_EQ(pc_high(regs.bx), 2);
  regs = PcRegs{};
  regs.ax = 0x0200;
  // The high byte of BX picks page 2, and DX holds row 0x18 and column 5. Cursor positions take
  // one word per page, so page 2's is at offset 4.
  regs.bx = 0x0200;
  regs.dx = 0x1805;
  pc_int(PC_INT_VIDEO, regs);
  EXPECT_EQ(pc_peekw(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS + 4), 0x1805);
}

TEST(PcBios, KeyboardServicePeeksAndTakes) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  PcRegs regs{};
  regs.ax = 0x0100;
  pc_int(PC_INT_KEYBOARD, regs);
  EXPECT_TRUE(regs.flags & PC_FLAG_ZERO);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(pc_kbd_push(static_cast<std::uint16_t>(0x1E61 + i)));
  EXPECT_FALSE(pc_kbd_push(0x3B00));  // fifteen keys fill the buffer
  regs.ax = 0x0100;
  pc_int(PC_INT_KEYBOARD, regs);
  EXPECT_FALSE(regs.flags & PC_FLAG_ZERO);
  // The peek leaves the key in place: the take below gets the same one, and 14 of 15 remain.
  EXPECT_EQ(regs.ax, 0x1E61);
  regs.ax = 0x0000;
  pc_int(PC_INT_KEYBOARD, regs);
  EXPECT_EQ(regs.ax, 0x1E61);
  EXPECT_EQ(pc_kbd_count(), 14);
}

TEST(PcBios, AbsentServiceLeavesTheRegisters) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  // A different value in each register would reveal any change or swap.
  PcRegs regs{1, 2, 3, 4, 5, 6, 7, 8, 9};
  pc_int(0x61, regs);
  EXPECT_EQ(regs.ax, 1);
  EXPECT_EQ(regs.dx, 4);
  EXPECT_EQ(regs.es, 8);
  EXPECT_EQ(regs.flags, 9);
}

TEST(PcTimer, ConvertsElapsedTimeToTicks) {
  struct Case {
    std::uint64_t ns;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {54'925'000, 0},                 // just under one tick (54.9254 ms)
      {54'926'000, 1},
      {1'000'000'000, 18},
      {86'400'000'000'000, 1573042},   // one day: 86400 × 18.2065
      {400ull * 86'400'000'000'000, 629217070},  // far past midnight and 32-bit nanoseconds
  };
  for (const auto& c : cases) EXPECT_EQ(pc_timer_ticks_in(c.ns), c.ticks) << c.ns;
  // A tick's start is its first nanosecond, so one nanosecond earlier still belongs to the tick
  // before. Tick 0 is left out because none precedes it.
  for (std::uint32_t t : {1u, 18u, 1573040u, 4000000000u}) {
    const auto start = pc_timer_tick_start(t);
    EXPECT_EQ(pc_timer_ticks_in(start), t);
    EXPECT_EQ(pc_timer_ticks_in(start - 1), t - 1);
  }
}

TEST(PcTimer, NeverStepsBack) {
  // A higher count left by an earlier test would make the timer ignore the 100.
  pc_timer_reset();
  pc_timer_set(100);
  pc_timer_set(50);
  EXPECT_EQ(pc_timer_ticks(), 100u);
}
