/*
 * Drives the screen, keyboard and resident-block calls against a simulated PC and checks what they
 * leave in its memory. Each test starts with power_on, because the machine and the screen code
 * both keep state between calls, and most then need a successful scr_init before output can land.
 * Results are read either at raw segment and offset or through the cells helpers. Those helpers
 * take the adapter and page from the BIOS data area at the time of the call, so they follow any
 * change a test makes there.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pc/bios_data.h"
#include "pc/board.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "screen_cells.h"

namespace {

// The page number and its offset are separate arguments, so a test on another page has to pass a
// matching pair, such as 0x1000 with page 1.
void power_on(std::uint8_t mode = 3, std::uint16_t crt_port = PC_CRT_PORT_COLOUR, std::uint16_t page_offset = 0,
              std::uint8_t page = 0) {
  pc_power_on(PcConfig{mode, crt_port, page_offset, page}, PcBoard{nullptr, nullptr});
  scr_reset();  // as loaded: no video base, a zero resident block
}

struct ModeCase {
  std::uint8_t mode;
  std::uint16_t crt_port;
  std::uint8_t result;
  std::uint16_t segment;  // where output lands; 0 when nothing may be written
};

// Digits come out lowest first and are inserted at the front: 0x1C gives C, then 1C. The do loop
// makes zero print as 0 instead of an empty string.
std::string hex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return s;
}

// GoogleTest finds this by argument lookup. The int conversion keeps the 8-bit mode from being
// streamed as a character.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << int{c.mode} << ", CRT port 0x" << hex(c.crt_port);
}

class ScrInitModeTest : public ::testing::TestWithParam<ModeCase> {};

// A failed first scr_init leaves no video base.
TEST_P(ScrInitModeTest, ChoosesTheSegmentByThePortOrRefuses) {
  const ModeCase c = GetParam();
  power_on(c.mode, c.crt_port);
  EXPECT_EQ(c.result, scr_init());
  // Called after a refused init too, to show that output is then dropped and the column stays at
  // 0.
  scr_putc('A');
  if (c.segment == 0) {
    EXPECT_TRUE(cells::video_memory_blank());
    EXPECT_EQ(0, scr_wherex());
  } else {
    EXPECT_EQ('A', pc_peekb(c.segment, 0));
    EXPECT_EQ(0x70, pc_peekb(c.segment, 1));  // foreground 0 on background 15 AND 7
    const std::uint16_t other = c.segment == PC_VIDEO_SEGMENT_MONO ? PC_VIDEO_SEGMENT_COLOUR : PC_VIDEO_SEGMENT_MONO;
    EXPECT_EQ(0, pc_peekb(other, 0));
    EXPECT_EQ(1, scr_wherex());
    EXPECT_EQ(0, scr_wherey());
  }
}

// The port alone picks the segment: mode 7 on the colour port still writes to colour memory. The
// mode only decides acceptance, with 2, 3 and 7 taken and 1, 4 and 0x13 refused.
INSTANTIATE_TEST_SUITE_P(ScrModes, ScrInitModeTest,
                         ::testing::Values(ModeCase{3, PC_CRT_PORT_COLOUR, 1, PC_VIDEO_SEGMENT_COLOUR},
                                           ModeCase{2, PC_CRT_PORT_COLOUR, 1, PC_VIDEO_SEGMENT_COLOUR},
                                           ModeCase{7, PC_CRT_PORT_MONO, 1, PC_VIDEO_SEGMENT_MONO},
                                           ModeCase{7, PC_CRT_PORT_COLOUR, 1, PC_VIDEO_SEGMENT_COLOUR},
                                           ModeCase{3, PC_CRT_PORT_MONO, 1, PC_VIDEO_SEGMENT_MONO},
                                           ModeCase{1, PC_CRT_PORT_COLOUR, 0, 0},
                                           ModeCase{4, PC_CRT_PORT_COLOUR, 0, 0},
                                           ModeCase{0x13, PC_CRT_PORT_COLOUR, 0, 0}),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                           // Modes 3 and 7 each occur with two ports, so the port is needed to
                           // keep the names unique. The mode is in decimal, making 0x13 Mode19.
                           return "Mode" + std::to_string(param_info.param.mode) + "Port" +
                                  hex(param_info.param.crt_port);
                         });

TEST(ScrInit, FailedInitKeepsThePreviousState) {
  power_on();
  ASSERT_EQ(1, scr_init());
  scr_set_fg(14);
  scr_set_bg(9);
  scr_gotoxy(5, 2);
  // The machine now claims a 40-column mode on page 3 of a monochrome adapter.
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE, 1);
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE, 3);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CRT_PORT, PC_CRT_PORT_MONO);
  EXPECT_EQ(0, scr_init());
  EXPECT_EQ(5, scr_wherex());
  EXPECT_EQ(2, scr_wherey());
  scr_putc('Z');
  // Addressed directly because cells::ch would now follow the changed port into monochrome memory.
  // Row 2, column 5 is byte 330.
  EXPECT_EQ('Z', pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 2 * 160 + 5 * 2));
  EXPECT_EQ(0x1E, pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 2 * 160 + 5 * 2 + 1));
  scr_set_cursor(1, 1);  // still for page 0
  EXPECT_EQ(0x0101, pc_peekw(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS));
  // Each page has a two-byte cursor word, so page 3's is at offset 6; it stays 0 because the
  // refused init did not adopt page 3.
  EXPECT_EQ(0, pc_peekw(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS + 6));
}

TEST(ScrInit, AgainResetsPositionAndColours) {
  power_on();
  ASSERT_EQ(1, scr_init());
  // Colours and position are moved off their initial values first, so that the second init has
  // something to reset.
  scr_set_fg(15);
  scr_set_bg(0);
  scr_gotoxy(40, 12);
  ASSERT_EQ(1, scr_init());
  EXPECT_EQ(0, scr_wherex());
  EXPECT_EQ(0, scr_wherey());
  scr_putc('B');
  EXPECT_EQ('B', cells::ch(0, 0));
  EXPECT_EQ(0x70, cells::attr(0, 0));
}

TEST(ScrOutput, AttributeDropsTheBackgroundsBrightBit) {
  struct Case {
    std::uint8_t fg, bg, attribute;
  };
  // The attribute is (bg AND 7) * 16 + fg: background 9 becomes 1, which with foreground 14 gives
  // 0x1E. Backgrounds 0 and 8 therefore give the same byte.
  const Case cases[] = {{0, 15, 0x70}, {14, 9, 0x1E}, {15, 0, 0x0F}, {15, 8, 0x0F}, {4, 7, 0x74}};
  power_on();
  ASSERT_EQ(1, scr_init());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fg " << int{c.fg} << " bg " << int{c.bg});
    scr_set_fg(c.fg);
    scr_set_bg(c.bg);
    // scr_putc advances the column, so each case has to return to the cell that is checked.
    scr_gotoxy(0, 0);
    scr_putc('x');
    EXPECT_EQ(c.attribute, cells::attr(0, 0));
  }
}

TEST(ScrOutput, PutsWritesConsecutiveCellsAndAdvancesTheColumnOnly) {
  power_on();
  ASSERT_EQ(1, scr_init());
  scr_gotoxy(3, 4);
  scr_puts("Hello");
  EXPECT_EQ("Hello", cells::text(4, 3, 5));
  EXPECT_EQ(cells::same(5, 0x70), cells::attrs(4, 3, 5));
  EXPECT_EQ(8, scr_wherex());
  EXPECT_EQ(4, scr_wherey());
  scr_puts("");
  EXPECT_EQ(8, scr_wherex());
}

// The column is not wrapped: column 80 of row 0 is byte 160, which is also column 0 of row 1. Four
// characters from column 79 leave scr_wherex at 83, beyond the visible width.
TEST(ScrOutput, PastTheLastColumnRunsIntoTheNextRowsCells) {
  power_on();
  ASSERT_EQ(1, scr_init());
  scr_gotoxy(79, 0);
  scr_putc('a');
  scr_putc('b');
  scr_puts("cd");
  EXPECT_EQ('a', cells::ch(79, 0));
  EXPECT_EQ("bcd", cells::text(1, 0, 3));
  EXPECT_EQ(83, scr_wherex());
  EXPECT_EQ(0, scr_wherey());  // the row never moves by itself
}

TEST(ScrOutput, LandsInTheActivePage) {
  power_on(3, PC_CRT_PORT_COLOUR, 0x1000, 1);
  ASSERT_EQ(1, scr_init());
  scr_gotoxy(2, 1);
  scr_putc('P');
  // Page start, plus one row of 160 bytes, plus two cells of 2 bytes.
  EXPECT_EQ('P', pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 0x1000 + 160 + 4));
  EXPECT_EQ(0, pc_peekb(PC_VIDEO_SEGMENT_COLOUR, 160 + 4));
}

TEST(ScrCursor, MovesOnlyThroughTheBiosAndIndependentlyOfOutput) {
  power_on(3, PC_CRT_PORT_COLOUR, 0x2000, 2);
  ASSERT_EQ(1, scr_init());
  scr_gotoxy(7, 3);
  scr_set_cursor(12, 20);
  // The extra parentheses stop the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((cells::Cursor{12, 20}), cells::cursor());
  // Row 20 is 0x14 in the high byte and column 12 is 0x0C in the low byte.
  EXPECT_EQ(0x140C, pc_peekw(PC_BDA_SEGMENT, PC_BDA_CURSOR_POS + 4));  // page 2's word
  EXPECT_EQ(7, scr_wherex());
  EXPECT_EQ(3, scr_wherey());
  scr_putc('c');
  EXPECT_EQ((cells::Cursor{12, 20}), cells::cursor());
  scr_hide_cursor();
  // Hiding puts the cursor on row 25, one below the last visible row, and leaves the output
  // position alone.
  EXPECT_EQ(cells::PARKED, cells::cursor());
  EXPECT_EQ(8, scr_wherex());
}

TEST(ScrOutput, NothingIsWrittenBeforeInit) {
  power_on();
  scr_gotoxy(0, 0);
  scr_putc('A');
  scr_puts("text");
  EXPECT_TRUE(cells::video_memory_blank());
}

TEST(Kbd, HitLeavesTheKeyAndGetTakesIt) {
  power_on();
  EXPECT_EQ(0, kbd_hit());
  EXPECT_EQ(0, kbd_ready());
  ASSERT_TRUE(pc_kbd_push(0x1C0D));
  EXPECT_EQ(1, kbd_hit());
  EXPECT_EQ(1, kbd_ready());
  // Still one keystroke after both polls; only kbd_get removes it.
  EXPECT_EQ(1, pc_kbd_count());
  EXPECT_EQ(0x1C0D, kbd_get());
  EXPECT_EQ(0, kbd_hit());
}

TEST(Kbd, ReadGivesTheCharacterOrTheScanCodeTimes256) {
  struct Case {
    std::uint16_t keystroke, value;
  };
  // A non-zero low byte is returned alone, as 0x1E61 gives 0x61. When the low byte is zero the
  // whole word comes back, so cursor up stays 0x4800 and cannot be confused with a character.
  const Case cases[] = {
      {0x1C0D, 0x0D},    // Enter
      {0x1E61, 0x61},    // a
      {0x0E08, 0x08},    // Backspace
      {0x00E9, 0xE9},    // a character typed on the keypad has no scan code
      {0x4800, 0x4800},  // cursor up
      {0x3B00, 0x3B00},  // F1
      {0x3D00, 0x3D00},  // F3
  };
  power_on();
  // All keystrokes are queued before any is read, so the loop below also checks that they come out
  // in order.
  for (const Case& c : cases) ASSERT_TRUE(pc_kbd_push(c.keystroke));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.keystroke);
    ASSERT_EQ(1, kbd_ready());
    EXPECT_EQ(c.value, kbd_read());
  }
  EXPECT_EQ(0, kbd_ready());
}

// No resident service is installed on the test machine, so the block comes
// back as it went in: what the functions put there is what a caller sees.
TEST(Resident, FunctionsLoadTheirSlotsAndKeepTheOthers) {
  power_on();
  EXPECT_EQ(0, resident_regs.ax);
  // Every slot gets a different value, so a write to the wrong one shows up.
  resident_regs = ResidentRegs{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x12AB};
  // The result is the low byte of dx, 0xAB out of 0x12AB.
  EXPECT_EQ(0xAB, resident_get());
  EXPECT_EQ(0x0E00, resident_regs.ax);
  EXPECT_EQ(0x12AB, resident_regs.dx);

  // The value returned is again only the low byte, although dx holds 0xFF80. 0x7F has its top bit
  // clear and so extends to 0x007F.
  EXPECT_EQ(0x80, resident_set(0x80));
  EXPECT_EQ(0x0E01, resident_regs.ax);
  EXPECT_EQ(0xFF80, resident_regs.dx);  // sign-extended
  EXPECT_EQ(0x7F, resident_set(0x7F));
  EXPECT_EQ(0x007F, resident_regs.dx);

  // Reset loads only ax; dx still holds 0x007F from the last resident_set.
  resident_reset();
  EXPECT_EQ(0x0000, resident_regs.ax);
  EXPECT_EQ(0x007F, resident_regs.dx);
  EXPECT_EQ(0x1111, resident_regs.si);
  EXPECT_EQ(0x2222, resident_regs.di);
  EXPECT_EQ(0x3333, resident_regs.ds);
  EXPECT_EQ(0x4444, resident_regs.es);
  EXPECT_EQ(0x6666, resident_regs.bx);
  EXPECT_EQ(0x7777, resident_regs.cx);
}

}  // namespace
