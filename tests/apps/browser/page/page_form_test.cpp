// Forms longer than a screen: every field is sent from whichever screen
// shows the button, with what the user made of the fields that scrolled
// away; a form that cannot be sent whole is not sent at all.
#include <gtest/gtest.h>

#include <string>

#include "apps/browser/page/page_parts.h"
#include "apps/browser/page/page_fixture.h"

namespace {

using Forms = PageTest;

// 30 entries named f0..f29 with values v0..v29, a text line after every
// second one, a checkbox and a radio button of group r at the top, the
// other radio button and the button at the bottom: three screens.
std::string long_form(const char* method = "get") {
  std::string html = std::string("<form action=/f method=") + method + ">";
  html += "<input type=hidden name=t value=tok><input type=checkbox name=c value=on>c<br>";
  html += "<input type=radio name=r value=a checked>a<br>";
  for (int i = 0; i < 30; ++i) {
    html += "<input name=f" + std::to_string(i) + " value=v" + std::to_string(i) + " size=5><br>";
    if (i % 2 == 1) html += "text " + std::to_string(i) + "<br>";
  }
  html += "<input type=radio name=r value=b>b<br><input type=submit name=s value=Go></form>";
  return html;
}

// The screen's widget of the field named `name` (null: not on this screen).
GuiWidget* field_widget(const char* name) {
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    const PageItem* item = page_item_of(&page_widgets[i]);
    if (item != nullptr && std::string(page_input_name(item)) == name) return &page_widgets[i];
  }
  return nullptr;
}

void type(GuiWidget* entry, const std::string& text) {
  for (const char c : text) gui_textentry_key(static_cast<std::uint8_t>(c), entry);
}

std::string expected_query(const std::string& f0, const std::string& f20, bool box, char radio) {
  std::string q = "/f?t=tok";
  if (box) q += "&c=on";
  if (radio == 'a') q += "&r=a";
  for (int i = 0; i < 30; ++i) {
    const std::string value = i == 0 ? f0 : i == 20 ? f20 : "v" + std::to_string(i);
    q += "&f" + std::to_string(i) + "=" + value;
  }
  if (radio == 'b') q += "&r=b";
  return q + "&s=Go";
}

TEST_F(Forms, EveryFieldIsSentWithWhatWasTypedOnEveryScreen) {
  const std::string page = long_form();
  shown(page);
  ASSERT_TRUE(page_is_full());
  ASSERT_NE(field_widget("f0"), nullptr);
  type(field_widget("f0"), "X");
  page_activate(page_item_of(field_widget("c")));  // checked
  bool typed = false;
  for (int screen = 2; field_widget("s") == nullptr && screen <= 4; ++screen) {
    begin_response();  // Down: the page again, what was shown skipped
    feed(page);
    if (GuiWidget* f20 = field_widget("f20"); f20 != nullptr && !typed) type(f20, "Y"), typed = true;
  }
  ASSERT_EQ(field_widget("f0"), nullptr);  // long gone with the first screen
  ASSERT_NE(field_widget("s"), nullptr);
  const PageItem* button = page_item_of(field_widget("s"));
  EXPECT_EQ(std::string(page_form_query(button)), expected_query("v0X", "v20Y", true, 'a'));

  // Choosing the radio button of the last screen un-chooses the one of the first.
  page_activate(page_item_of(field_widget("r")));
  EXPECT_EQ(std::string(page_form_query(button)), expected_query("v0X", "v20Y", true, 'b'));
}

TEST_F(Forms, AFieldLaidOutAgainKeepsWhatTheUserMadeOfIt) {
  // Fields on a last line that a Stop showed partly are laid out again by
  // Down: they take back what the user made of them, not the page's values.
  // A new page (Go, Page Up) starts from the page's values.
  const std::string page = "<form action=/f><input type=submit name=go value=Go><br><input name=a value=x size=5>"
                           "<input type=checkbox name=c><select name=s><option value=1>one<option value=2>two"
                           "</select><textarea name=t rows=1 cols=9>old</textarea></form>";
  const auto use_fields = [] {
    type(field_widget("a"), "yz");
    page_activate(page_item_of(field_widget("c")));
    page_activate(page_item_of(field_widget("s")));
    gui_textentry_key(GUI_KEY_END, field_widget("t"));
    type(field_widget("t"), " new");
  };
  fresh_page();
  feed(page, 9, false);
  use_fields();
  html_finish();  // Stop
  begin_response();  // Down: the partial line is taken back and laid out again
  feed(page);
  ASSERT_NE(field_widget("a"), nullptr);
  EXPECT_EQ(std::string(field_widget("a")->text), "xyz");
  EXPECT_EQ(std::string(page_form_query(page_item_of(field_widget("go")))), "/f?go=Go&a=xyz&c=on&s=2&t=old+new");

  page_line_count = 0;
  page_clear();
  begin_response();
  feed(page);
  EXPECT_EQ(std::string(page_form_query(page_item_of(field_widget("go")))), "/f?go=Go&a=x&s=1&t=old");
}

TEST_F(Forms, AFormThatCannotBeSentWholeIsNotSent) {
  struct Case {
    const char* what;
    std::string fields;
    const char* method;
  };
  std::string many, big;
  for (int i = 0; i <= PAGE_FORM_FIELDS; ++i) many += "<input type=hidden name=h value=" + std::to_string(i) + ">";
  const std::string value(60, 'v');
  for (int i = 0; i < 20; ++i) big += "<input type=hidden name=b value=" + value + ">";  // 1260 bytes
  const Case cases[] = {
      {"more fields than are kept", many, "post"},
      {"a body too long", big, "post"},
      {"a query longer than an address", big.substr(0, big.size() / 4), "get"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown(std::string("<form action=/f method=") + c.method + ">" + c.fields + "<input type=submit name=s value=1></form>");
    PageItem* button = page_item_of(field_widget("s"));
    ASSERT_NE(button, nullptr);
    browser_set_status("");
    page_submit_form(button);
    EXPECT_STREQ(browser_status(), PAGE_TEXT_FORM_TOO_LONG);
  }
}

}  // namespace
