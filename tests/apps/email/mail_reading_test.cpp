// The reading view as the message's text reaches it: lines wrapped at word
// ends into rows of the text area's width, a screen full once a tenth row
// begins, the rows past it shown by the next screen, and an HTML-only
// message's text without its tags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "gui/gui.h"

namespace {

class MailReading : public testing::Test {
 protected:
  MailReading() {
    gui_window_new(&window_, MAIL_TEXT_COLUMNS + 2, 22, "E-mail");
    mail_reading_add(&window_, 0);
    for (GuiWidget* w = window_.passive; w != nullptr; w = w->next)
      if (w->type == GUI_LABEL && w->h == MAIL_TEXT_ROWS) area_ = w;
  }
  ~MailReading() override { mail_reading_hide(); }

  void text(const std::string& t) {
    const MimeBodySink sink = mail_reading_sink();
    sink.text(sink.context, t.data(), static_cast<std::uint8_t>(t.size()));
  }
  void html(const std::string& t) {
    const MimeBodySink sink = mail_reading_sink();
    sink.html(sink.context, reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::uint16_t>(t.size()));
  }
  // The rows shown, without their padding; empty rows at the end left out.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < MAIL_TEXT_ROWS; ++r) {
      std::string row(area_->text + r * MAIL_TEXT_COLUMNS, MAIL_TEXT_COLUMNS);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out.push_back(row);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  GuiWindow window_{};
  GuiWidget* area_ = nullptr;
};

TEST_F(MailReading, LinesWrapAtTheirLastSpaceAndAWordLongerThanARowIsCut) {
  ASSERT_NE(area_, nullptr);
  const struct {
    const char* in;
    std::vector<std::string> shown;
  } cases[] = {
      {"short\n", {"short"}},
      // 36 columns: the word that would cross the edge goes to the next row,
      // and the space the break took is not shown.
      {"The quick brown fox jumps over the lazy dog\n", {"The quick brown fox jumps over the", "lazy dog"}},
      {"exactly thirty-six characters here!!\nnext\n", {"exactly thirty-six characters here!!", "next"}},
      {"0123456789012345678901234567890123456789AB\n", {"012345678901234567890123456789012345", "6789AB"}},
      {"one\n\nthree\n", {"one", "", "three"}},
  };
  for (const auto& c : cases) {
    mail_reading_add(&window_, 0);
    text(c.in);
    EXPECT_EQ(rows(), c.shown) << c.in;
    EXPECT_FALSE(mail_reading_full()) << c.in;
  }
}

TEST_F(MailReading, AScreenIsFullOnlyWhenATenthRowBeginsAndDownShowsTheRowsPastIt) {
  std::string nine;
  for (int i = 1; i <= 9; ++i) nine += "row " + std::to_string(i) + "\n";
  text(nine);
  EXPECT_FALSE(mail_reading_full()) << "nine rows and nothing after them: the message may end here";
  // One byte of the message can bring several rows: an attachment named.
  text("r\n[attachment: a-rather-long-file-name-here.pdf, application/pdf, 48 KB]\n");
  EXPECT_TRUE(mail_reading_full());
  EXPECT_EQ(rows().back(), "row 9");
  mail_reading_down();
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "[attachment:", "a-rather-long-file-name-here.pdf,", "application/pdf, 48 KB]"}));
  EXPECT_FALSE(mail_reading_full());
}

TEST_F(MailReading, HtmlShowsItsTextWithoutTagsStylesOrScripts) {
  const struct {
    const char* in;
    std::vector<std::string> shown;
  } cases[] = {
      {"<html><head><style>p { color: red }</style></head><body><p>Hello <b>bold</b> &amp; plain</p>"
       "<p>Second</p></body></html>",
       {"Hello bold & plain", "Second"}},
      {"a<br>b<BR/>c", {"a", "b", "c"}},
      {"<script>if (a < b) x();</script>Text &lt;here&gt; &unknown; &nbsp;end", {"Text <here> ? end"}},
      {"Many    spaces\n and\r\nbreaks", {"Many spaces and breaks"}},
      {"<a href=\"x\">link</a> <verylongtagname>kept</verylongtagname>", {"link kept"}},
  };
  for (const auto& c : cases) {
    mail_reading_add(&window_, 0);
    html(c.in);
    mail_reading_end();
    EXPECT_EQ(rows(), c.shown) << c.in;
  }
}

}  // namespace
