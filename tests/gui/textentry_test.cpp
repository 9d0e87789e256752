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
      // Nothing is pushed out unseen: a full line refuses the character.
      {"a full line refuses an insert", full16.c_str(), 3, {'_'}, full16.c_str(), 3, true},
      {"ctrl-u empties the line", "10.0.2.15", 4, {GUI_KEY_CLEAR}, "", 0, true},
      {"ctrl-u on a full line", full16.c_str(), 16, {GUI_KEY_CLEAR, 'x'}, "x", 1, true},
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

// A text area of 4 rows of 8 cells padded with spaces, as the e-mail client
// keeps its text, the cursor at (xpos, ypos).
struct Area {
  static constexpr std::uint8_t kRows = 4, kLen = 8;
  char cells[kRows * kLen + 1]{};
  GuiWidget entry{};
  Area(const std::vector<std::string>& rows, std::uint8_t xpos, std::uint8_t ypos) {
    std::memset(cells, ' ', kRows * kLen);
    for (std::size_t r = 0; r < rows.size(); ++r) std::memcpy(cells + r * kLen, rows[r].data(), rows[r].size());
    entry.type = GUI_TEXTENTRY;
    entry.w = kLen;
    entry.h = kRows;
    entry.len = kLen;
    entry.text = cells;
    entry.xpos = xpos;
    entry.ypos = ypos;
    entry.state = GUI_TEXTENTRY_EDIT;
  }
  // The rows without their padding, the trailing empty ones left out.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) {
      std::string row(cells + r * kLen, kLen);
      row.erase(row.find_last_not_of(' ') + 1);
      out.push_back(row);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
};

TEST(TextEntry, RowsOfATextAreaKeepTheirText) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::uint8_t xpos, ypos;
    std::vector<std::uint16_t> keys;
    std::vector<std::string> after;
    std::uint8_t xpos_after, ypos_after;
  } cases[] = {
      {"typing past a row's end wraps its word", {"one two"}, 7, 0, {'x', 'y'}, {"one", "twoxy"}, 5, 1},
      {"a word as long as the row breaks at its end", {"abcdefgh"}, 8, 0, {'i'}, {"abcdefgh", "i"}, 1, 1},
      {"inserting into a full row wraps its last word", {"ab cdefg", "next"}, 1, 0, {'X'},
       {"aXb", "cdefg", "next"}, 2, 0},
      {"the cursor goes with the word it is in", {"ab cdefg"}, 5, 0, {'X'}, {"ab", "cdXefg"}, 3, 1},
      {"a space typed at a full row's end starts the next row", {"abcdefgh"}, 8, 0, {' ', 'z'},
       {"abcdefgh", "z"}, 1, 1},
      {"enter splits the row and moves the rows below down", {"abcdef", "below"}, 2, 0, {GUI_KEY_ENTER},
       {"ab", "cdef", "below"}, 0, 1},
      {"enter at a row's end opens an empty row", {"abc", "below"}, 3, 0, {GUI_KEY_ENTER, 'x'},
       {"abc", "x", "below"}, 1, 1},
      {"backspace at column 0 joins the row to the one above", {"abc", "def", "ghi"}, 0, 1, {GUI_KEY_BACKSPACE},
       {"abcdef", "ghi"}, 3, 0},
      {"delete at a row's end pulls the next row up", {"abc", "def", "ghi"}, 3, 0, {GUI_KEY_DELETE},
       {"abcdef", "ghi"}, 3, 0},
      {"rows too long to join stay apart", {"abcde", "fghi"}, 0, 1, {GUI_KEY_BACKSPACE}, {"abcde", "fghi"}, 0, 1},
      {"rows whose texts exactly fill one row join", {"abcde", "fgh", "ijk"}, 0, 1, {GUI_KEY_BACKSPACE},
       {"abcdefgh", "ijk"}, 5, 0},
      {"backspace in the first row's column 0 does nothing", {"abc"}, 0, 0, {GUI_KEY_BACKSPACE}, {"abc"}, 0, 0},
      {"ctrl-u empties the cursor row only", {"abc", "def"}, 2, 1, {GUI_KEY_CLEAR}, {"abc"}, 0, 1},
      // The last row in use: nothing may be pushed past it, so nothing moves.
      {"a full row refuses a character when the last row holds text", {"abcdefgh", "", "", "last"}, 8, 0, {'i'},
       {"abcdefgh", "", "", "last"}, 8, 0},
      {"enter refuses to split when the last row holds text", {"abcd", "", "", "last"}, 2, 0, {GUI_KEY_ENTER},
       {"abcd", "", "", "last"}, 2, 0},
      {"the last row itself does not wrap", {"", "", "", "abcdefgh"}, 8, 3, {'i'}, {"", "", "", "abcdefgh"}, 8, 3},
      {"up and down keep the column", {"abcdef", "", "ab"}, 5, 0, {GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_UP},
       {"abcdef", "", "ab"}, 5, 1},
      // Left and Right go on across the rows, as through one text.
      {"left at a row's start goes to the end of the row above", {"abc", "def"}, 0, 1, {GUI_KEY_LEFT},
       {"abc", "def"}, 3, 0},
      {"left from below a full row goes after its last character", {"abcdefgh", "x"}, 0, 1, {GUI_KEY_LEFT},
       {"abcdefgh", "x"}, 8, 0},
      {"left into the row above, then typing, adds to that row", {"abc", "def"}, 0, 1, {GUI_KEY_LEFT, 'x'},
       {"abcx", "def"}, 4, 0},
      {"left in the first row's column 0 does nothing", {"abc"}, 0, 0, {GUI_KEY_LEFT}, {"abc"}, 0, 0},
      {"right at the end of a row's text goes to the next row's start", {"abc", "def"}, 3, 0, {GUI_KEY_RIGHT},
       {"abc", "def"}, 0, 1},
      {"right goes after a full row's last character, then on", {"abcdefgh", "x"}, 7, 0,
       {GUI_KEY_RIGHT, GUI_KEY_RIGHT}, {"abcdefgh", "x"}, 0, 1},
      {"right past a row's end goes on into an empty row", {"abc", "", "def"}, 2, 0,
       {GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT}, {"abc", "", "def"}, 0, 2},
      {"right from the padding after a row's text goes to the next row", {"ab", "cd"}, 6, 0, {GUI_KEY_RIGHT},
       {"ab", "cd"}, 0, 1},
      {"right and left across a row's end come back", {"abc", "de"}, 2, 0,
       {GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_LEFT, GUI_KEY_LEFT}, {"abc", "de"}, 2, 0},
      {"right at the end of the last row's text does nothing", {"", "", "", "abc"}, 3, 3, {GUI_KEY_RIGHT},
       {"", "", "", "abc"}, 3, 3},
      {"right at the end of a full last row does nothing", {"", "", "", "abcdefgh"}, 8, 3, {GUI_KEY_RIGHT},
       {"", "", "", "abcdefgh"}, 8, 3},
  };
  for (const auto& c : cases) {
    Area area(c.before, c.xpos, c.ypos);
    for (auto key : c.keys) gui_textentry_key(key, &area.entry);
    EXPECT_EQ(area.rows(), c.after) << c.name;
    EXPECT_EQ(area.entry.xpos, c.xpos_after) << c.name;
    EXPECT_EQ(area.entry.ypos, c.ypos_after) << c.name;
    EXPECT_EQ(area.entry.state, GUI_TEXTENTRY_EDIT) << c.name;
    EXPECT_EQ(area.cells[Area::kRows * Area::kLen], 0) << c.name << ": the terminator after the area";
  }
}

// How each row ends, one character a row: '.' a line break, 'w' a wrap in a
// word, 's' a wrap at a space.
std::string row_ends(const GuiWidget& entry) {
  std::string ends;
  for (std::uint8_t r = 0; r < entry.h; ++r) {
    const std::uint8_t end = gui_row_end(&entry, r);
    ends += end == GUI_ROW_WRAP_SPACE ? 's' : end == GUI_ROW_WRAP ? 'w' : end == GUI_ROW_BREAK ? '.' : '?';
  }
  return ends;
}

// Typing's wraps are told from the user's own line breaks, and the record
// stays with its row as rows are split, joined, opened and closed.
TEST(TextEntry, RowsOfATextAreaKnowAWrapFromALineBreak) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    const char* ends_before;
    std::uint8_t xpos, ypos;
    std::vector<std::uint16_t> keys;
    std::vector<std::string> after;
    const char* ends_after;
  } cases[] = {
      {"rows end in line breaks", {"one", "two"}, "....", 0, 0, {}, {"one", "two"}, "...."},
      {"typing past a row's end wraps at the space", {"one two"}, "....", 7, 0, {'x', 'y'}, {"one", "twoxy"},
       "s..."},
      {"a word as long as the row wraps inside it", {"abcdefgh"}, "....", 8, 0, {'i'}, {"abcdefgh", "i"}, "w..."},
      {"a space typed at a full row's end is the wrap's", {"abcdefgh"}, "....", 8, 0, {' ', 'z'},
       {"abcdefgh", "z"}, "s..."},
      {"enter is a line break, after a wrap too", {"one two"}, "....", 7, 0, {'x', 'y', GUI_KEY_ENTER, 'z'},
       {"one", "twoxy", "z"}, "s..."},
      {"a wrap's new row ends as the wrapped row did", {"one two", "next"}, "s...", 7, 0, {'x', 'y'},
       {"one", "twoxy", "next"}, "ss.."},
      {"enter in a wrapped row: a line break, the rest wraps on", {"one two", "next"}, "s...", 3, 0,
       {GUI_KEY_ENTER}, {"one", " two", "next"}, ".s.."},
      {"backspace joins a row to the one above, which then ends as it did", {"ab", "cd", "ef"}, ".s..", 0, 1,
       {GUI_KEY_BACKSPACE}, {"abcd", "ef"}, "s..."},
      {"delete at a row's end joins likewise", {"ab", "cd", "ef"}, ".w..", 2, 0, {GUI_KEY_DELETE},
       {"abcd", "ef"}, "w..."},
      {"rows below an opened row take their ends along", {"abcdef", "x", "y"}, ".s..", 2, 0, {GUI_KEY_ENTER},
       {"ab", "cdef", "x", "y"}, "..s."},
      {"rows below a closed row take their ends along", {"ab", "cd", "ef", "gh"}, "..w.", 0, 1,
       {GUI_KEY_BACKSPACE}, {"abcd", "ef", "gh"}, ".w.."},
      {"the last row ends the text", {"a", "b", "c", "d"}, "ssss", 0, 0, {}, {"a", "b", "c", "d"}, "sss."},
  };
  for (const auto& c : cases) {
    Area area(c.before, c.xpos, c.ypos);
    for (std::uint8_t r = 0; r < Area::kRows; ++r)
      gui_row_end_set(&area.entry, r, c.ends_before[r] == 's' ? GUI_ROW_WRAP_SPACE
                                      : c.ends_before[r] == 'w' ? GUI_ROW_WRAP
                                                                : GUI_ROW_BREAK);
    for (auto key : c.keys) gui_textentry_key(key, &area.entry);
    EXPECT_EQ(area.rows(), c.after) << c.name;
    EXPECT_EQ(row_ends(area.entry), c.ends_after) << c.name;
  }
}

TEST(TextEntry, TheEdgesOfAMultiLineEntryEndTheEditing) {
  for (const auto& [key, ypos] : {std::pair{GUI_KEY_ENTER, 3}, {GUI_KEY_DOWN, 3}, {GUI_KEY_UP, 0}}) {
    Area area({"abc"}, 1, static_cast<std::uint8_t>(ypos));
    gui_textentry_key(key, &area.entry);
    EXPECT_EQ(area.entry.state, GUI_TEXTENTRY_NORMAL) << key;
    EXPECT_EQ(area.rows(), std::vector<std::string>{"abc"}) << key;
  }
}

// A line longer than its field: the view moves only when the cursor would
// leave it, and shows the text's end as soon as the cursor nears it.
TEST(TextEntry, TheViewOfALongLineFollowsTheCursor) {
  Line line("", 0);  // 16 cells shown 10 wide
  for (char c : std::string("abcdefghijkl")) gui_textentry_key(static_cast<std::uint16_t>(c), &line.entry);
  EXPECT_EQ(line.entry.scroll, 3);  // the cursor after the text, in the last position
  for (int i = 0; i < 5; ++i) gui_textentry_key(GUI_KEY_LEFT, &line.entry);
  EXPECT_EQ(line.entry.scroll, 3);  // still the end in view
  for (int i = 0; i < 4; ++i) gui_textentry_key(GUI_KEY_LEFT, &line.entry);
  EXPECT_EQ(line.entry.xpos, 3);
  EXPECT_EQ(line.entry.scroll, 3);
  gui_textentry_key(GUI_KEY_LEFT, &line.entry);
  EXPECT_EQ(line.entry.scroll, 2);  // the cursor at the left edge pulls the view
  gui_textentry_key(GUI_KEY_HOME, &line.entry);
  EXPECT_EQ(line.entry.scroll, 0);
  gui_textentry_key(GUI_KEY_END, &line.entry);
  EXPECT_EQ(line.entry.scroll, 3);
  gui_textentry_key(GUI_KEY_CLEAR, &line.entry);
  EXPECT_EQ(line.entry.scroll, 0);
}

}  // namespace
