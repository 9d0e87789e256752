#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"

namespace {

// A single-line entry of 16 cells holding `text`, the cursor at `xpos`.
struct Line {
  char cells[16]{};
  GuiWidget entry{};
  Line(const char* text, std::uint8_t xpos) {
    std::memcpy(cells, text, std::strlen(text));
    entry.type = GUI_TEXTENTRY;
    entry.w = 10;
    entry.h = 1;
    entry.len = 16;
    entry.text = cells;
    entry.xpos = xpos;
    entry.state = GUI_TEXTENTRY_EDIT;
  }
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

TEST(TextEntry, EditsASingleLine) {
  const std::string full15 = "abcdefghijklmno";
  const std::string full16 = "abcdefghijklmnop";
  const EditCase cases[] = {
      {"typing inserts at the cursor", "ac", 1, {'b'}, "abc", 2, true},
      {"a full line takes no more", full15.c_str(), 15, {'x'}, full15.c_str(), 15, true},
      // A user who typed a line to its end can delete its last character.
      {"backspace in the last column", full15.c_str(), 15, {GUI_KEY_BACKSPACE}, "abcdefghijklmn", 14, true},
      {"left then backspace pulls the rest", full15.c_str(), 15, {GUI_KEY_LEFT, GUI_KEY_BACKSPACE},
       "abcdefghijklmo", 13, true},
      {"backspace at column 0 does nothing", "abc", 0, {GUI_KEY_BACKSPACE}, "abc", 0, true},
      {"insert at 0 of 15 fills every cell", full15.c_str(), 0, {'Z'}, "Zabcdefghijklmno", 1, true},
      {"insert in a full line pushes the last out", full16.c_str(), 3, {'_'}, "abc_defghijklmno", 4, true},
      {"right stops on NUL", "ab", 2, {GUI_KEY_RIGHT}, "ab", 2, true},
      {"right stops at the last column", full16.c_str(), 15, {GUI_KEY_RIGHT}, full16.c_str(), 15, true},
      {"up goes home", "abc", 2, {GUI_KEY_UP}, "abc", 0, true},
      {"down goes to the end", "abc", 0, {GUI_KEY_DOWN}, "abc", 3, true},
      {"down on a full line stops at the last column", full16.c_str(), 0, {GUI_KEY_DOWN}, full16.c_str(), 15, true},
      {"enter ends the editing", "abc", 1, {GUI_KEY_ENTER}, "abc", 1, false},
      {"keys without a character insert NUL", "ab", 1, {GUI_KEY_F3}, "a", 2, true},
  };
  for (const auto& c : cases) {
    Line line(c.before, c.xpos);
    for (auto key : c.keys) gui_textentry_key(key, &line.entry);
    EXPECT_EQ(line.text(), c.after) << c.name;
    EXPECT_EQ(line.entry.xpos, c.xpos_after) << c.name;
    EXPECT_EQ(line.entry.state == GUI_TEXTENTRY_EDIT, c.still_editing) << c.name;
  }
}

TEST(TextEntry, TypingFifteenIntoAnEmptyLine) {
  Line line("", 0);
  for (char c = 'a'; c < 'a' + 16; ++c) gui_textentry_key(static_cast<std::uint16_t>(c), &line.entry);
  EXPECT_EQ(line.text(), "abcdefghijklmno");
  EXPECT_EQ(line.entry.xpos, 15);
  EXPECT_EQ(line.cells[15], 0);
}

TEST(TextEntry, MovesBetweenTheLinesOfAMultiLineEntry) {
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
