// The message text's layout in the text area's rows, and the keys that move
// through it and edit it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/email/mail_parts.h"
#include "gui/gui.h"

namespace {

void set_body(const std::string& text) {
  std::memcpy(mail_body, text.data(), text.size());
  mail_body_len = static_cast<std::uint16_t>(text.size());
}

std::vector<std::string> rows_of(const std::string& text) {
  set_body(text);
  std::vector<std::string> rows;
  for (MailRow row = mail_body_row(0);; row = mail_body_row(row.next)) {
    rows.emplace_back(mail_body + row.start, row.length);
    if (row.last) break;
  }
  return rows;
}

const std::string x36(36, 'x');

// A row ends at a line break, or at its last space within the width (the
// space taken by the wrap), or, for a word as long as the row, at the width.
TEST(MailEditor, RowsBreakAtTheLastSpaceThatFitsOrCutAWordAsLongAsTheRow) {
  const struct {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {""}},
      {"abc\n", {"abc", ""}},
      {"\n\n", {"", "", ""}},
      {x36, {x36}},
      {x36 + "\ny", {x36, "y"}},
      {x36 + " y", {x36, "y"}},  // the space just past the width is the wrap's
      {x36 + "x", {x36, "x"}},
      {"a " + x36 + "xxxx", {"a", x36, "xxxx"}},
      {" " + x36 + "xxxx", {" " + std::string(35, 'x'), "xxxxx"}},  // a leading space is no place to wrap
      {std::string(35, 'x') + "  y", {std::string(35, 'x') + " ", "y"}},
      {"one two\nthree", {"one two", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(c.text), c.rows) << c.text;
}

class MailEditorKeys : public testing::Test {
 protected:
  MailEditorKeys() {
    entry.h = MAIL_TEXT_ROWS;
    entry.w = entry.len = MAIL_TEXT_COLUMNS;
    entry.text = mail_view;
    entry.state = GUI_TEXTENTRY_EDIT;
    mail_editor_clear(&entry);
  }
  void keys(std::initializer_list<std::uint16_t> list) {
    for (std::uint16_t k : list) EXPECT_TRUE(mail_editor_key(k, &entry));
  }
  void type(const std::string& text) {
    for (char c : text) mail_editor_key(c == '\n' ? GUI_KEY_ENTER : static_cast<std::uint8_t>(c), &entry);
  }
  std::string body() const { return std::string(mail_body, mail_body_len); }
  GuiWidget entry{};
};

// End on a row cut at the width stays on it; Right from there goes on into
// the next row, and Down and Up keep the column where the row is long enough.
TEST_F(MailEditorKeys, TheCursorMovesThroughTheLayoutAsShown) {
  type(std::string(40, 'a') + " bb\ncc");
  EXPECT_EQ(entry.ypos, 2);
  EXPECT_EQ(entry.xpos, 2);
  keys({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_END});
  EXPECT_EQ(entry.ypos, 0);
  EXPECT_EQ(entry.xpos, 35);
  keys({GUI_KEY_RIGHT});
  EXPECT_EQ(entry.ypos, 1);
  EXPECT_EQ(entry.xpos, 0);
  keys({GUI_KEY_END, GUI_KEY_DOWN});  // "aaaa bb" ends at 7; "cc" at 2
  EXPECT_EQ(entry.ypos, 2);
  EXPECT_EQ(entry.xpos, 2);
  type("!");
  EXPECT_EQ(body(), std::string(40, 'a') + " bb\ncc!");
  EXPECT_EQ(std::string(mail_view + 2 * MAIL_TEXT_COLUMNS, 3), "cc!");
  // Past the last row and above the first the editing ends, the text as it was.
  keys({GUI_KEY_DOWN});
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  entry.state = GUI_TEXTENTRY_EDIT;
  keys({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP});
  EXPECT_EQ(entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_EQ(entry.ypos, 0);
  EXPECT_EQ(entry.xpos, 3) << "the cursor stays where the editing ended";
  EXPECT_EQ(body(), std::string(40, 'a') + " bb\ncc!");
}

// Clear empties the cursor's row; Delete at a line's end joins the next.
TEST_F(MailEditorKeys, ClearAndDeleteEditTheRowsTheyTouch) {
  type("first\nsecond\nthird");
  keys({GUI_KEY_UP, GUI_KEY_CLEAR});
  EXPECT_EQ(body(), "first\n\nthird");
  keys({GUI_KEY_DELETE});
  EXPECT_EQ(body(), "first\nthird");
  keys({GUI_KEY_BACKSPACE});
  EXPECT_EQ(body(), "firstthird");
  EXPECT_EQ(entry.xpos, 5);
}

// While a message goes out its body is written from the store as the
// segments go: no key changes the text then, though the cursor still moves.
TEST_F(MailEditorKeys, NoKeyEditsTheTextWhileAMessageGoesOut) {
  type("first\nsecond");
  NetConn sending{};
  smtp_state.conn = &sending;
  keys({GUI_KEY_BACKSPACE, GUI_KEY_ENTER, 'x', GUI_KEY_UP, GUI_KEY_CLEAR, GUI_KEY_DELETE});
  EXPECT_EQ(body(), "first\nsecond");
  EXPECT_EQ(entry.ypos, 0);  // Up still moves
  EXPECT_EQ(entry.xpos, 5);
  EXPECT_STREQ(mail_status.text, "Still sending...");
  smtp_state.conn = nullptr;
  mail_status.text = nullptr;
  keys({GUI_KEY_BACKSPACE});
  EXPECT_EQ(body(), "firs\nsecond");  // the text is the user's again
}

// Any keys in any order, the store filled to its end on the way: the cursor
// stays in view and on the text, and the rows shown are those of the text.
TEST_F(MailEditorKeys, AnyKeysKeepTheCursorAndTheViewOnTheText) {
  const std::uint16_t keys_used[] = {'a', ' ', 'b', GUI_KEY_ENTER, GUI_KEY_BACKSPACE, GUI_KEY_DELETE, GUI_KEY_LEFT,
                                     GUI_KEY_RIGHT, GUI_KEY_UP, GUI_KEY_DOWN, GUI_KEY_HOME, GUI_KEY_END,
                                     GUI_KEY_PAGE_UP, GUI_KEY_PAGE_DOWN, GUI_KEY_CLEAR, 0x3B00, 0x01};
  std::uint32_t seed = 12345;
  bool filled = false;
  for (int i = 0; i < 12000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Mostly typing, so that the store fills and its end is reached.
    const std::uint16_t key = (seed >> 16) % 4 != 0 ? keys_used[(seed >> 8) % 4] : keys_used[(seed >> 8) % 17];
    entry.state = GUI_TEXTENTRY_EDIT;
    mail_editor_key(key, &entry);
    ASSERT_LE(mail_body_len, MAIL_BODY_SIZE);
    filled = filled || mail_body_len == MAIL_BODY_SIZE;
    ASSERT_LT(entry.ypos, MAIL_TEXT_ROWS);
    ASSERT_LE(entry.xpos, MAIL_TEXT_COLUMNS);
  }
  EXPECT_TRUE(filled);
  // The rows in view are rows of the layout: the cursor's row among them.
  const std::string row_shown(mail_view + entry.ypos * MAIL_TEXT_COLUMNS, MAIL_TEXT_COLUMNS);
  bool found = false;
  for (MailRow row = mail_body_row(0);; row = mail_body_row(row.next)) {
    std::string cells(mail_body + row.start, row.length);
    cells.resize(MAIL_TEXT_COLUMNS, ' ');
    found = found || cells == row_shown;
    if (row.last) break;
  }
  EXPECT_TRUE(found);
}

}  // namespace
