#include <gtest/gtest.h>

#include <string>

#include "pc/board.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace {

std::string console;
void capture(const std::uint8_t* bytes, std::uint16_t count) {
  console.append(reinterpret_cast<const char*>(bytes), count);
}

void power_on() {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  pc_console_set_hook(capture);
}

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
  long_text[70] = '$';
  poke_text(0x2000, 0x0200, long_text);
  regs = PcRegs{};
  regs.ax = pc_word(PC_DOS_WRITE, 0);
  regs.bx = 1;
  regs.cx = 100;
  regs.ds = 0x2000;
  regs.dx = 0x0200;
  regs.flags = PC_FLAG_CARRY;
  pc_int(PC_INT_DOS, regs);
  EXPECT_EQ(regs.ax, 100);
  EXPECT_FALSE(regs.flags & PC_FLAG_CARRY);
  EXPECT_EQ(console, "Adollar ends it" + long_text);

  regs.ax = pc_word(PC_DOS_WRITE, 0);
  regs.bx = 5;  // no such handle
  pc_int(PC_INT_DOS, regs);
  EXPECT_EQ(regs.ax, 6);
  EXPECT_TRUE(regs.flags & PC_FLAG_CARRY);
  EXPECT_EQ(console.size(), 1 + 14 + 100u);
}

TEST(PcHeap, FailsTheAllocationsTheTestAsksFor) {
  power_on();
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
