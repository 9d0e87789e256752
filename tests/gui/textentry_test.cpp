/*
 * Drives gui_textentry_key one key at a time and checks what it leaves in the widget: the cells,
 * the cursor and the editing state. No screen takes part; the tests set the widget's fields
 * directly. Single-line cases are table rows, each played by run_cases on a fresh Line, so no case
 * sees another's text. The multi-line test keeps one widget throughout, and its steps build on the
 * text and cursor left by the earlier ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"

namespace {

// A single-line entry of 16 cells holding `text`, the cursor at `xpos`, in a
// buffer with room for the terminator, as the programs declare them.
struct Line {
  char cells[17]{};
  // Its text pointer refers to the cells of this same object, so a copied Line would still edit
  // the original's cells.
  GuiWidget entry{};
  Line(const char* text, std::uint8_t xpos) {
    // Copies no terminator: the zeroed cells supply it. The text may be at most 16 characters, or
    // cells[16] is no longer zero.
    std::memcpy(cells, text, std::strlen(text));
    entry.type = GUI_TEXTENTRY;
    entry.w = 10;
    entry.h = 1;
    entry.len = 16;
    entry.text = cells;
    entry.xpos = xpos;
    entry.state = GUI_TEXTENTRY_EDIT;
  }
  // Bounded at 16, so a full line reads back whole even if cells[16] was overwritten; run_cases
  // checks that cell separately.
  std::string text() const { return std::string(cells, strnlen(cells, 16)); }
};

struct EditCase {
  const char* name;
  const char* before;
  std::uint8_t xpos;
  std::vector<std::uint16_t> keys;
  const char* after;
  std::uint8_t xpos_after;
  bool still_editing;
};

void run_cases(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    Line line(c.before, c.xpos);
    // Every key is sent, even after one that ends the editing, and only the final result is
    // compared.
    for (auto key : c.keys) gui_textentry_key(key, &line.entry);
    EXPECT_EQ(line.text(), c.after) << c.name;
    EXPECT_EQ(line.entry.xpos, c.xpos_after) << c.name;
    EXPECT_EQ(line.entry.state == GUI_TEXTENTRY_EDIT, c.still_editing) << c.name;
    EXPECT_EQ(line.cells[16], 0) << c.name << ": the terminator after the line's cells";
  }
}

// One cell free, and none free. The tables keep c_str() pointers into these strings, so they must
// outlive every case.
const std::string full15 = "abcdefghijklmno";
const std::string full16 = "abcdefghijklmnop";

// The cursor runs from 0 to 16, where 16 means after the last cell. Left then backspace on a full
// line: 16 becomes 15, then 'o' in cell 14 goes, 'p' moves into its place and the cursor ends at
// 14.
TEST(TextEntry, EditsASingleLine) {
  run_cases({
      {"typing inserts at the cursor", "ac", 1, {'b'}, "abc", 2, true},
      {"the last cell takes a character too", full15.c_str(), 15, {'p'}, full16.c_str(), 16, true},
      {"a full line takes no more", full16.c_str(), 16, {'x'}, full16.c_str(), 16, true},
      // A user who typed a line to its end can delete its last character.
      {"backspace after the last cell", full16.c_str(), 16, {GUI_KEY_BACKSPACE}, full15.c_str(), 15, true},
      {"left then backspace pulls the rest", full16.c_str(), 16, {GUI_KEY_LEFT, GUI_KEY_BACKSPACE},
       "abcdefghijklmnp", 14, true},
      {"backspace at column 0 does nothing", "abc", 0, {GUI_KEY_BACKSPACE}, "abc", 0, true},
      {"insert at 0 of 15 fills every cell", full15.c_str(), 0, {'Z'}, "Zabcdefghijklmno", 1, true},
      {"insert in a full line pushes the last out", full16.c_str(), 3, {'_'}, "abc_defghijklmno", 4, true},
      {"right stops on NUL", "ab", 2, {GUI_KEY_RIGHT}, "ab", 2, true},
      {"right reaches the end of a full line", full16.c_str(), 15, {GUI_KEY_RIGHT, GUI_KEY_RIGHT}, full16.c_str(),
       16, true},
      {"up goes home", "abc", 2, {GUI_KEY_UP}, "abc", 0, true},
      {"down goes to the end", "abc", 0, {GUI_KEY_DOWN}, "abc", 3, true},
      {"down on a full line goes after its last cell", full16.c_str(), 0, {GUI_KEY_DOWN}, full16.c_str(), 16,
       true},
      {"enter ends the editing", "abc", 1, {GUI_KEY_ENTER}, "abc", 1, false},
  });
}

// In the case of keys that do nothing, the two lefts take the cursor from 7 to 5; the codes after
// them, above 0xFF or below a space, must change neither text nor cursor.
TEST(TextEntry, KeysThatAreNotCharactersAreNeverInserted) {
  run_cases({
      {"home goes to the start", "10.0.2.15", 5, {GUI_KEY_HOME}, "10.0.2.15", 0, true},
      {"end goes to the end", "10.0.2.15", 2, {GUI_KEY_END}, "10.0.2.15", 9, true},
      {"end on a line padded with spaces stops after the text", "ab              ", 0, {GUI_KEY_END},
       "ab              ", 2, true},
      {"delete takes the character under the cursor", "10.0.2.15", 1, {GUI_KEY_DELETE}, "1.0.2.15", 1, true},
      {"delete on the last cell of a full line", full16.c_str(), 15, {GUI_KEY_DELETE}, full15.c_str(), 15, true},
      {"delete at the end does nothing", "abc", 3, {GUI_KEY_DELETE}, "abc", 3, true},
      {"escape ends the editing", "abc", 1, {GUI_KEY_ESCAPE}, "abc", 1, false},
      {"function keys, tab and page keys do nothing", "10.0.2.15", 7,
       {GUI_KEY_LEFT, GUI_KEY_LEFT, GUI_KEY_F1, GUI_KEY_F3, 0x3C00, 0x4400, 0x8600, GUI_KEY_TAB, GUI_KEY_PAGE_UP,
        GUI_KEY_PAGE_DOWN, 0x5200, 0x0001, 0x001F},
       "10.0.2.15", 5, true},
      {"code page 437 characters are typed", "ab", 2, {0x82, 0xFF}, "ab\x82\xff", 4, true},
  });
}

TEST(TextEntry, TypingSixteenIntoAnEmptyLine) {
  Line line("", 0);
  // Seventeen characters, 'a' to 'q': the last arrives with the cursor at 16 and must be dropped.
  for (char c = 'a'; c < 'a' + 17; ++c) gui_textentry_key(static_cast<std::uint16_t>(c), &line.entry);
  EXPECT_EQ(line.text(), full16);
  EXPECT_EQ(line.entry.xpos, 16);
  EXPECT_EQ(line.cells[16], 0);
}

TEST(TextEntry, MovesBetweenTheLinesOfAMultiLineEntry) {
  // Nine rows of 8 cells with no terminator between them: row r starts at r * 8, so a write past a
  // full row would land in the next.
  char cells[9 * 8]{};
  std::memcpy(cells + 3 * 8, "long", 4);
  GuiWidget entry{};
  entry.type = GUI_TEXTENTRY;
  entry.h = 9;
  entry.len = 8;
  entry.text = cells;
  entry.state = GUI_TEXTENTRY_EDIT;
  entry.ypos = 3;
  entry.xpos = 3;

  gui_textentry_key(GUI_KEY_UP, &entry);  // keeps the column
  EXPECT_EQ(entry.ypos, 2);
  EXPECT_EQ(entry.xpos, 3);
  gui_textentry_key(GUI_KEY_ENTER, &entry);
  EXPECT_EQ(entry.ypos, 3);
  EXPECT_EQ(entry.xpos, 0);
  gui_textentry_key('X', &entry);  // only the cursor line changes
  EXPECT_EQ(std::string(cells + 3 * 8, 5), "Xlong");
  EXPECT_EQ(cells[2 * 8], 0);

  // A full line's cursor ends after its last cell; nothing reaches the next line.
  gui_textentry_key(GUI_KEY_END, &entry);
  // End leaves the cursor at 5, "abc" fills cells 5 to 7, and 'd' finds the row full.
  for (char c : std::string("abcd")) gui_textentry_key(static_cast<std::uint16_t>(c), &entry);
  EXPECT_EQ(std::string(cells + 3 * 8, 8), "Xlongabc");
  EXPECT_EQ(entry.xpos, 8);
  EXPECT_EQ(cells[4 * 8], 0);

  // Row 8 is the last, so Enter and Down have nowhere to go and end the editing, as Up does from
  // row 0. The state is set back by hand before each further key.
  entry.ypos = 8;
  gui_textentry_key(GUI_KEY_ENTER, &entry);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  entry.state = GUI_TEXTENTRY_EDIT;
  gui_textentry_key(GUI_KEY_DOWN, &entry);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  entry.state = GUI_TEXTENTRY_EDIT;
  entry.ypos = 0;
  gui_textentry_key(GUI_KEY_UP, &entry);
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
}

}  // namespace
