// The page layout: words wrapped into the page area, centring, widgets over
// the text as it scrolls, a page that waits for its reader, Down and Stop,
// and the queries forms send.
#include <gtest/gtest.h>

#include <string>

#include "apps/browser/page/page_parts.h"
#include "apps/browser/page/page_fixture.h"

namespace {

using Layout = PageTest;

struct Case {
  std::string html, shown;
};

std::string lines(int first, int last) {
  std::string html;
  for (int i = first; i <= last; ++i) html += "l" + std::to_string(i) + "<br>";
  return html;
}

std::string expected_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += (i > first ? "\n" : "") + ("l" + std::to_string(i));
  return text;
}

TEST_F(Layout, WordsWrapWholeAndLongOnesGoOnInTheNextLine) {
  const std::string w36(36, 'w'), a30(30, 'a');
  const Case cases[] = {
      {w36, w36},                                   // fits the line exactly
      {w36 + "x", w36 + "\nx"},                     // nothing of a longer word is lost
      {"ab " + w36 + w36 + "yz", "ab\n" + w36 + "\n" + w36 + "\nyz"},
      {a30 + " bbbbb cc", a30 + " bbbbb\ncc"},
      {"last word", "last word"},                   // the end of the document places the pending word
      {"a&nbsp;b&nbsp;" + std::string(40, 'c'), "a\xff" "b\xff" + std::string(32, 'c') + "\ncccccccc"},  // joined by no-break spaces
      {"<pre>" + std::string(40, 'p') + "</pre>", std::string(36, 'p') + "\npppp"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.html), c.shown) << c.html;
}

TEST_F(Layout, LinksKeepTheirWholeTextOverAsManyLinesAsItNeeds) {
  EXPECT_EQ(shown("see<a href=u>link</a>, (<a href=v>paren</a>)."), "seelink, (paren).");  // no space before punctuation
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[0], (ShownWidget{GUI_HYPERLINK, 3, PAGE_TOP_ROW, 4, "link", "u"}));
  EXPECT_EQ(widgets()[1], (ShownWidget{GUI_HYPERLINK, 10, PAGE_TOP_ROW, 5, "paren", "v"}));

  EXPECT_EQ(shown(std::string(30, 'a') + " <a href=u>longer</a> after"), std::string(30, 'a') + "\nlonger after");
  EXPECT_EQ(widgets()[0], (ShownWidget{GUI_HYPERLINK, 0, PAGE_TOP_ROW + 1, 6, "longer", "u"}));

  // A long text over three lines: a widget in each, all leading to the one address.
  const std::string words = "a link text that is a good deal longer than one line of the page area";
  EXPECT_EQ(shown("x <a href=/long>" + words + "</a>. y"),
            "x a link text that is a good deal\nlonger than one line of the page\narea. y");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (ShownWidget{GUI_HYPERLINK, 2, PAGE_TOP_ROW, 31, "a link text that is a good deal", "/long"}));
  EXPECT_EQ(list[1], (ShownWidget{GUI_HYPERLINK, 0, PAGE_TOP_ROW + 1, 32, "longer than one line of the page", "/long"}));
  EXPECT_EQ(list[2], (ShownWidget{GUI_HYPERLINK, 0, PAGE_TOP_ROW + 2, 4, "area", "/long"}));

  // A link word longer than the line is broken like any word, and stays a link.
  shown("<a href=w>" + std::string(40, 'L') + "</a>");
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[0].w + widgets()[1].w, 40);
  EXPECT_EQ(widgets()[1].url, "w");
}

TEST_F(Layout, CentredLinesMoveTheirWidgetsAlong) {
  EXPECT_EQ(shown("<center>abc</center>"), std::string(16, ' ') + "abc");  // the first line too
  shown("<center>x <a href=u>mid</a></center>after");
  EXPECT_EQ(text(), std::string(15, ' ') + "x mid\nafter");
  const ShownWidget link = widgets()[0];
  EXPECT_EQ(link.x, 17);
  EXPECT_EQ(link.text, "mid");
  EXPECT_EQ(link.y, PAGE_TOP_ROW);  // a page starts at the area's top

  shown("<center>Name <form><input name=o></form></center>");  // an empty entry is no blank space
  EXPECT_EQ(widgets()[0].x, 5 + 4);
}

TEST_F(Layout, FormWidgetsFitTheLine) {
  shown("<form><input name=a size=40><input type=submit value=Go></form>");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].w, PAGE_FORM_CHARS);
  EXPECT_EQ(list[0].x, 0);
  EXPECT_EQ(list[1].x, 0);  // the button goes to the next line
  EXPECT_EQ(list[1].y, PAGE_TOP_ROW + 1);
  EXPECT_EQ(list[1].text, "Go");
}

// Lines of links: 9, 9 and 3 of them; the 21st has no slot.
std::string many_links() {
  std::string html;
  for (int i = 0; i < 21; ++i) {
    html += "<a href=u" + std::to_string(i) + ">a" + std::to_string(i) + "</a> ";
    if (i == 8 || i == 17 || i == 20) html += "<br>";
  }
  return html + lines(4, 17) + "<a href=uz>z</a>";
}

TEST_F(Layout, LinksMoveUpWithTheirTextAndAddresses) {
  const std::string page = many_links();
  shown(page);
  EXPECT_EQ(page_widget_count, 21);  // every link on the screen is live
  EXPECT_TRUE(page_is_full());
  EXPECT_EQ(text().substr(0, 2), "a0");
  EXPECT_NE(text().find("a18 a19 a20"), std::string::npos);
  EXPECT_EQ(widgets().back().url, "u20");

  browser_window.focused = &page_widgets[10];  // on a10
  begin_response();  // Down
  feed(page);
  // The first line's nine links went; the rest moved up with their text and addresses.
  const auto list = widgets();
  ASSERT_EQ(list.size(), 13u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(list[i].text, "a" + std::to_string(i + 9));
    EXPECT_EQ(list[i].url, "u" + std::to_string(i + 9));
    EXPECT_EQ(list[i].y, PAGE_TOP_ROW + (i < 9 ? 0 : 1));
  }
  EXPECT_EQ(list[12].url, "uz");
  EXPECT_EQ(browser_window.focused, &page_widgets[1]);  // still a10
  int listed = 0;  // the window lists exactly the slots in use
  for (const GuiWidget* w = browser_window.active; w; w = w->next)
    if (w >= page_widgets && w < page_widgets + PAGE_WIDGETS) ++listed;
  EXPECT_EQ(listed, page_widget_count);
}

// A link over three lines whose first line scrolls away keeps its address
// for the lines still shown, while the bytes of links that went are free.
TEST_F(Layout, ALinkCutByTheTopOfTheScreenKeepsItsAddress) {
  const std::string words = "a link text that is a good deal longer than one line of the page area";
  std::string page = "<a href=/gone/" + std::string(150, 'g') + ">first</a><br><a href=/long/" + std::string(120, 'l') +
                     ">" + words + "</a><br>";
  for (int i = 0; i < 15; ++i) page += "l" + std::to_string(i) + "<br>";  // 19 lines in all
  fresh_page();
  feed(page);
  ASSERT_EQ(page_widget_count, 4);
  const std::uint16_t used = page_arena_in_use();
  begin_response();  // Down: two more lines, the first two go
  feed(page);
  const auto list = widgets();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "longer than one line of the page");
  EXPECT_EQ(list[0].y, PAGE_TOP_ROW);
  for (const ShownWidget& w : list) EXPECT_EQ(w.url, "/long/" + std::string(120, 'l'));
  EXPECT_EQ(page_widgets[0].url, page_widgets[1].url);  // one address for both
  EXPECT_LT(page_arena_in_use(), used);
  EXPECT_EQ(page_arena_in_use(), 6 + 120 + 1);
}

// An index page: nine links a line with long addresses, read screen by
// screen; every link keeps its whole address however long, and the arena
// gives back what scrolled away.
TEST_F(Layout, AScreenFullOfLinksWithLongAddressesIsLive) {
  const auto address = [](int i) { return "/docs/" + std::string(190, 'p') + "/" + std::to_string(i) + ".html"; };
  std::string page;
  for (int i = 0; i < 9 * 60; ++i) page += "<a href=\"" + address(i) + "\">" + std::to_string(100 + i) + "</a> ";
  fresh_page();
  feed(page);
  int first = 0;
  for (int screen = 0; screen < 3; ++screen) {
    const auto list = widgets();
    ASSERT_FALSE(list.empty());
    const int shown_first = std::stoi(list[0].text) - 100;
    if (screen == 0) {
      EXPECT_EQ(shown_first, 0);
    }
    EXPECT_GE(shown_first, first);
    for (const ShownWidget& link : list) EXPECT_EQ(link.url, address(std::stoi(link.text) - 100)) << link.text;
    // As many as the room for their addresses allows; the others read as text.
    EXPECT_GE(list.size(), std::size_t{PAGE_ARENA_SIZE / 205});
    EXPECT_LE(page_arena_in_use(), PAGE_ARENA_SIZE);
    first = shown_first;
    begin_response();
    feed(page);
  }
  // Short addresses: the whole screen is live.
  page.clear();
  for (int i = 0; i < 9 * 20; ++i) page += "<a href=/" + std::to_string(i) + ">" + std::to_string(100 + i) + "</a> ";
  shown(page);
  EXPECT_EQ(page_widget_count, 9 * PAGE_ROWS);
}

TEST_F(Layout, APageWaitsForItsReaderAndDownGoesOn) {
  EXPECT_EQ(shown(lines(1, 17)), expected_lines(1, 17));
  EXPECT_FALSE(page_is_full());  // exactly a screen: nothing more to show

  const std::string page = lines(1, 40);
  EXPECT_EQ(shown(page), expected_lines(1, 17));
  EXPECT_TRUE(page_is_full());
  EXPECT_EQ(page_line_count, 17);

  begin_response();
  feed(page, 7);
  EXPECT_EQ(text(), expected_lines(18, 34));
  EXPECT_TRUE(page_is_full());

  begin_response();
  feed(page);
  EXPECT_EQ(text(), expected_lines(24, 40));
  EXPECT_FALSE(page_is_full());
  EXPECT_EQ(page_line_count, 40);
}

TEST_F(Layout, SkippedLinesProduceNothing) {
  page_line_count = 0;
  page_clear();
  page_line_count = 5;
  begin_response();
  feed("<a href=u>l1</a><br>" + lines(2, 7));
  EXPECT_EQ(text(), expected_lines(6, 7));
  EXPECT_EQ(page_widget_count, 0);
  EXPECT_EQ(page_line_count, 7);
}

TEST_F(Layout, DownAfterAStopContinuesWhereItStopped) {
  const std::string page = "l1<br><a href=u>l2</a> par<br>l3";
  fresh_page();
  feed(page.substr(0, 25), 0, false);  // "...</a> pa"
  html_finish();                      // Stop: the partial line is shown
  EXPECT_EQ(text(), "l1\nl2 pa");
  begin_response();
  feed(page);
  EXPECT_EQ(text(), "l1\nl2 par\nl3");
  ASSERT_EQ(page_widget_count, 1);  // the link of the partial line is not doubled
  EXPECT_EQ(widgets()[0].url, "u");
}

TEST_F(Layout, FormQueriesAreEncoded) {
  shown("<form action=/f><input name=a value=x size=1><input name=b value=\"y z\" size=3>"
        "<input type=submit name=s value=Go><input type=submit name=t value=No></form>");
  EXPECT_STREQ(page_form_query(&page_items[2]), "/f?a=x&b=y+z&s=Go");  // other buttons stay out
  EXPECT_STREQ(page_form_query(&page_items[0]), "/f?a=x&b=y+z");      // Enter in an entry: no button's value

  // What the user types is sent, its own trailing spaces included.
  for (const std::uint16_t key : {GUI_KEY_DOWN, std::uint16_t{'!'}, std::uint16_t{' '}})
    gui_textentry_key(key, &page_widgets[0]);
  EXPECT_STREQ(page_form_query(&page_items[3]), "/f?a=x%21+&b=y+z&t=No");

  shown("<form action=\"/s?old=1\"><input type=hidden name=h value=\"&=%\"><input type=submit name=\"n m\" "
        "value=\"na&iuml;ve &#x2500;\"></form><form action=/other><input type=hidden name=x value=1></form>");
  EXPECT_STREQ(page_form_query(&page_items[0]), "/s?h=%26%3D%25&n+m=na%C3%AFve+%E2%94%80");  // in document order

  const std::string amps(64, '&');  // 192 characters encoded: six of them outgrow a POST body
  std::string tokens;
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    tokens += "<input type=hidden name=" + std::string(name) + " value=" + amps + ">";
  shown("<form method=post>" + tokens + "<input type=submit></form>");
  EXPECT_EQ(page_form_query(&page_items[0]), nullptr);  // "Form too long."

  // A long action goes whole, never to a cut address.
  const std::string action = "/search/" + std::string(60, 'a');
  shown("<form action=" + action + "><input type=submit name=s value=1></form>");
  EXPECT_EQ(std::string(page_form_query(&page_items[0]) ? page_form_query(&page_items[0]) : "(none)"), action + "?s=1");
}

// A button whose label takes two lines is one item with two widgets. When
// the lines above scroll away and the fields' bytes move down, its value
// moves once, and the button still sends its own name and value; and when
// Page Up's skip ends inside the label, the label's lines after it show.
TEST_F(Layout, AButtonOverTwoLinesKeepsItsValueAndItsLines) {
  const std::string label(50, 'w');
  const std::string button = "<input type=submit name=s value=\"" + label.substr(0, 30) + " " + label.substr(30) + "\">";
  const std::string query = "s=" + label.substr(0, 30) + "+" + label.substr(30);
  std::string page = "<form action=/f><input name=a size=20 value=one><br><input name=b size=30 value=two><br>";
  page += lines(1, 12) + button + "</form><br>" + lines(13, 14);  // 18 lines
  shown(page);
  ASSERT_TRUE(page_is_full());
  begin_response();  // Down: the first entry's line goes, the bytes after it move down
  feed(page);
  auto list = widgets();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].text.substr(0, 3), "two");
  EXPECT_EQ(list[1].text, label.substr(0, 30));
  EXPECT_EQ(list[2].text, label.substr(30));
  const char* sent = page_form_query(page_item_of(&page_widgets[1]));
  EXPECT_EQ(std::string(sent ? sent : "(none)"), "/f?a=one&b=two&" + query);  // the entry that went too

  page_line_count = 0;  // the label's first line is skipped, its second shows
  page_clear();
  page_line_count = 15;
  begin_response();
  feed(page);
  list = widgets();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, label.substr(30));
  EXPECT_EQ(text(), "l13\nl14");
  sent = page_form_query(page_item_of(&page_widgets[0]));
  EXPECT_EQ(std::string(sent ? sent : "(none)"), "/f?a=one&b=two&" + query);  // the entries laid out unseen too
}

TEST_F(Layout, FormEncoding) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"A-z_0.9*", "A-z_0.9*"},
      {"a b", "a+b"},
      {"&=%+?#/;", "%26%3D%25%2B%3F%23%2F%3B"},
      {"\x8b\xff\xc4", "%C3%AF%C2%A0%E2%94%80"},  // the screen's letters in UTF-8
      {"\x01~", "%01%7E"},
  };
  for (const auto& c : cases) {
    char out[PAGE_QUERY_SIZE];
    std::uint16_t used = 0;
    ASSERT_TRUE(page_form_encode(c.text, out, sizeof out, &used)) << c.text;
    EXPECT_STREQ(out, c.encoded);
    EXPECT_EQ(used, std::string(c.encoded).size());
  }
  char small[6] = "";
  std::uint16_t used = 2;
  EXPECT_FALSE(page_form_encode("a&", small, sizeof small, &used));  // 3 + 3 bytes and the terminator
  EXPECT_EQ(used, 2);
}

}  // namespace
