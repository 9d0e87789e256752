// The web browser's keys as a reader uses them, with an HTTP server in
// memory: leaving a form's fields with Up, Down and Tab, the focus drawn
// apart from the other links, lists to choose from, and the reader's keys.
#include <gtest/gtest.h>

#include <string>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/net.h"
#include "peer/tcp_peer.h"
#include "scenario/browser_view.h"

namespace {

std::string html_ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

bool begins(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

class BrowserKeys : public testing::Test {
 protected:
  BrowserKeys() {
    std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr);
    sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});  // the Programs menu's first item
  }

  // The address typed into the entry, then Enter.
  void go(const std::string& address) {
    for (int i = 0; i < 40 && browser_window.focused != &browser_address_entry; ++i) sc.press(GUI_KEY_DOWN);
    sc.press(GUI_KEY_ENTER);
    for (std::size_t i = std::string(browser_entry_text).size(); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
    sc.type(address.c_str());
    sc.press(GUI_KEY_ENTER);
  }

  // The request of the connection the browser opens.
  std::string accept(TcpPeer& peer) {
    PeerSegment seg = peer.accept(NET_MSS);
    std::string request = seg.text();
    for (int i = 0; i < 10 && seg.sent && !seg.data.empty() && request.find("\r\n\r\n") == std::string::npos; ++i) {
      seg = peer.send(PEER_ACK);
      request += seg.text();
    }
    sc.settle();
    return request;
  }

  // A page answered whole, and the server's close.
  void answer(TcpPeer& peer, const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += 300) peer.send_text(text.substr(at, 300));
    peer.send(PEER_FIN | PEER_ACK);
    peer.send(PEER_ACK);
    sc.settle();
  }

  // The page at `path`, answered whole; the request returned.
  std::string load(const std::string& body, const std::string& path = "/page") {
    TcpPeer page{80};
    go("10.0.0.1" + path);
    const std::string request = accept(page);
    answer(page, html_ok(body));
    EXPECT_TRUE(status("Done."));
    return request;
  }

  // The timer's passes until the status shows `text` (a search reads on by them).
  testing::AssertionResult after_ticks(const std::string& text) {
    for (int i = 0; i < 100 && !status(text); ++i) sc.advance(5);
    return status(text);
  }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(kLeft, kStatusRow, padded(text));
  }

  // The name of the form field the focus is on ("" elsewhere).
  static std::string focused_field() {
    const PageItem* item = page_item_of(browser_window.focused);
    return item != nullptr ? page_input_name(item) : "";
  }

  Scenario sc;
};

// A login form filled as a user does: typing in the user name, Down to the
// password (or Tab), typing, Enter. Leaving a field ends its editing: a key
// typed then edits the next field, not the one left.
TEST_F(BrowserKeys, ALoginFormIsFilledWithDownAndTab) {
  const std::string form = "<form action=/login method=post>User <input name=user><br>"
                           "Password <input type=password name=pw><br>"
                           "<textarea name=note rows=2 cols=10></textarea><br>"
                           "<input type=submit name=go value=Login></form>";
  for (const std::uint16_t leave : {GUI_KEY_DOWN, GUI_KEY_TAB}) {
    SCOPED_TRACE(leave == GUI_KEY_TAB ? "Tab" : "Down");
    load(form);
    for (int i = 0; i < 20 && focused_field() != "user"; ++i) sc.press(GUI_KEY_DOWN);
    ASSERT_EQ(focused_field(), "user");
    sc.type("ann");
    sc.press(leave);
    EXPECT_EQ(focused_field(), "pw");
    EXPECT_EQ(page_widgets[0].state, GUI_TEXTENTRY_NORMAL);  // the user name's editing ended
    sc.type("secret");
    sc.press(leave);  // to the text area: two rows; Down goes through them, Tab leaves
    EXPECT_EQ(focused_field(), "note");
    sc.type("hi");
    sc.press(leave);
    if (leave == GUI_KEY_DOWN) sc.press(leave);  // the second row, then out
    EXPECT_EQ(focused_field(), "go");
    sc.press(GUI_KEY_UP);  // back up into the text area, and Up again out of it
    EXPECT_EQ(focused_field(), "note");
    sc.press(GUI_KEY_ENTER);  // editing it: Up goes through its rows and then out
    for (int i = 0; i < 2 && focused_field() == "note"; ++i) sc.press(GUI_KEY_UP);
    EXPECT_EQ(focused_field(), "pw");
    TcpPeer results{80};
    for (int i = 0; i < 5 && focused_field() != "go"; ++i) sc.press(GUI_KEY_DOWN);
    sc.press(GUI_KEY_ENTER);
    const std::string request = accept(results);
    EXPECT_PRED2(begins, request, "POST /login HTTP");
    EXPECT_NE(request.find("\r\n\r\nuser=ann&pw=secret&note=hi&go=Login"), std::string::npos) << request;
    results.send(PEER_RST | PEER_ACK);
    sc.settle();
  }
}

// Tab outside a field moves on as Down does; in the address entry Down and
// Tab leave it for the page as well.
TEST_F(BrowserKeys, TabMovesTheFocusOnAndLeavesTheAddressEntry) {
  load("<a href=a>first</a> <a href=b>second</a>");
  for (int i = 0; i < 20 && browser_window.focused != &page_widgets[0]; ++i) sc.press(GUI_KEY_DOWN);
  sc.press(GUI_KEY_TAB);
  EXPECT_EQ(browser_window.focused, &page_widgets[1]);
  for (int i = 0; i < 20 && browser_window.focused != &browser_address_entry; ++i) sc.press(GUI_KEY_DOWN);
  sc.press(GUI_KEY_ENTER);  // editing the address
  ASSERT_EQ(browser_address_entry.state, GUI_TEXTENTRY_EDIT);
  sc.press(GUI_KEY_TAB);
  EXPECT_EQ(browser_address_entry.state, GUI_TEXTENTRY_NORMAL);
  EXPECT_EQ(browser_window.focused, &page_widgets[0]);
}

}  // namespace

namespace {

// Every reversed cell of the page area lies in the focused widget, and a
// focused page widget shows reversed: the focus is the one thing drawn apart.
testing::AssertionResult focus_alone_reversed(const Scenario& sc) {
  const GuiWidget* focused = browser_window.focused;
  const bool on_page = focused >= page_widgets && focused < page_widgets + page_widget_count;
  int reversed_in_focus = 0;
  for (int row = 0; row < PAGE_ROWS; ++row)
    for (int column = 0; column < PAGE_COLUMNS; ++column) {
      const int x = kLeft + column, y = kPageRow + row;
      const bool in_focus = on_page && focused->y == PAGE_TOP_ROW + row && column >= focused->x &&
                            column < focused->x + focused->w + (focused->type == GUI_HYPERLINK ? 0 : 2);
      if (sc.attr(x, y) == 0x70 && !in_focus)
        return testing::AssertionFailure() << "reversed at " << x << "," << y << "\n" << sc.screen();
      if (sc.attr(x, y) == 0x70) ++reversed_in_focus;
      if (!in_focus && sc.attr(x, y) != 0x0F && sc.attr(x, y) != 0x0B)
        return testing::AssertionFailure() << "attribute " << int{sc.attr(x, y)} << " at " << x << "," << y;
    }
  if (on_page && reversed_in_focus == 0) return testing::AssertionFailure() << "the focus is not shown\n" << sc.screen();
  return testing::AssertionSuccess();
}

TEST_F(BrowserKeys, TheFocusIsTheOneThingDrawnApartOnEveryScreen) {
  std::string body;
  for (int i = 1; i <= 24; ++i) body += "line " + std::to_string(i) + " <a href=l" + std::to_string(i) + ">link " +
                                        std::to_string(i) + "</a><br>";
  body += "<form><input name=q><input type=submit value=Go></form>";
  TcpPeer page{80};
  go("10.0.0.1/links");
  accept(page);
  for (std::size_t at = 0; at < html_ok(body).size(); at += 300) page.send_text(html_ok(body).substr(at, 300));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  for (int i = 0; i < 12; ++i) {
    sc.press(GUI_KEY_DOWN);  // through the fixed widgets and the links
    ASSERT_TRUE(focus_alone_reversed(sc)) << "press " << i;
  }
  ASSERT_EQ(browser_window.focused->type, GUI_HYPERLINK);
  sc.press(GUI_KEY_PAGE_DOWN);  // the next screen: the rows scroll, the focused link with them or away
  page.send(PEER_FIN | PEER_ACK);
  sc.settle();
  EXPECT_TRUE(focus_alone_reversed(sc));
  for (int i = 0; i < 12; ++i) {
    sc.press(GUI_KEY_DOWN);
    ASSERT_TRUE(focus_alone_reversed(sc)) << "press " << i << " after the scroll";
  }
}

}  // namespace

namespace {

std::string numbered_lines(int first, int last, int marked = 0, int marked_too = 0) {
  std::string html;
  for (int i = first; i <= last; ++i)
    html += "line " + std::to_string(i) + (i == marked || i == marked_too ? " a Needle here" : "") + "<br>";
  return html;
}

std::string with_length(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST_F(BrowserKeys, ASelectOffersItsOptionsAsAListToChooseFrom) {
  load("<form action=/f><select name=s><option value=1>one<option value=2>two<option value=3>three</select>"
       "<input type=submit name=go value=Go></form>");
  for (int i = 0; i < 20 && focused_field() != "s"; ++i) sc.press(GUI_KEY_DOWN);
  ASSERT_EQ(focused_field(), "s");
  sc.press(GUI_KEY_ENTER);
  ASSERT_TRUE(browser_list_shown());
  std::string rows = sc.screen();
  for (const char* option : {"one", "two", "three"}) EXPECT_NE(rows.find(option), std::string::npos) << option;
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN});  // from "one", the chosen one, to "three"
  sc.press(GUI_KEY_ENTER);
  EXPECT_FALSE(browser_list_shown());
  EXPECT_EQ(focused_field(), "s");  // back on the select, which shows its choice
  EXPECT_EQ(std::string(browser_window.focused->text, 5), "three");
  sc.press(GUI_KEY_ENTER);
  sc.press({GUI_KEY_UP, GUI_KEY_ESCAPE});  // Escape leaves it as it was
  EXPECT_FALSE(browser_list_shown());
  EXPECT_EQ(std::string(browser_window.focused->text, 5), "three");
  TcpPeer results{80};
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_PRED2(begins, accept(results), "GET /f?s=3&go=Go HTTP");
  results.send(PEER_RST | PEER_ACK);
  sc.settle();
}

// Space and g are the reader's only while no field is edited: typed into an
// entry they are its text.
TEST_F(BrowserKeys, SpaceShowsTheNextScreenAndGGoesToTheAddressTypedOver) {
  TcpPeer page{80};
  go("10.0.0.1/long");
  accept(page);
  const std::string body = "<form><input name=q></form>" + numbered_lines(1, 30);
  for (std::size_t at = 0; at < with_length(body).size(); at += 200) page.send_text(with_length(body).substr(at, 200));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  for (int i = 0; i < 20 && focused_field() != "q"; ++i) sc.press(GUI_KEY_DOWN);
  sc.type("g /");  // into the field
  EXPECT_EQ(std::string(page_value(page_item_of(browser_window.focused))), "g /");
  sc.press({GUI_KEY_ESCAPE, GUI_KEY_DOWN});  // out of it, onto Back
  sc.press(GUI_KEY_SPACE);
  EXPECT_NE(browser_view_page(sc).find("line 30"), std::string::npos) << sc.screen();
  sc.press('g');
  EXPECT_EQ(browser_window.focused, &browser_address_entry);
  EXPECT_EQ(browser_address_entry.state, GUI_TEXTENTRY_EDIT);
  sc.type("h g");  // the first character types the address over
  EXPECT_EQ(std::string(browser_entry_text), "h g");
}

TEST_F(BrowserKeys, SlashFindsTextReadingOnAndNFindsItAgain) {
  TcpPeer page{80};
  go("10.0.0.1/long");
  accept(page);
  const std::string text = with_length("<body>" + numbered_lines(1, 60, 40, 44));
  for (std::size_t at = 0; at < text.size(); at += 200) page.send_text(text.substr(at, 200));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  sc.press('/');
  sc.type("needle");
  sc.press(GUI_KEY_ENTER);
  ASSERT_TRUE(after_ticks("Found. n finds the next."));
  const GuiWidget* mark = browser_window.focused;
  ASSERT_EQ(mark->type, GUI_HYPERLINK);
  EXPECT_EQ(std::string(mark->text, 6), "Needle");
  const int row = mark->y - PAGE_TOP_ROW;
  EXPECT_NE(sc.text(kLeft, kPageRow + row, PAGE_COLUMNS).find("line 40 "), std::string::npos) << sc.screen();
  EXPECT_EQ(sc.attr(kLeft + mark->x, kPageRow + row), 0x70);  // drawn as the focus is
  sc.press('n');
  ASSERT_TRUE(after_ticks("Found. n finds the next."));
  EXPECT_NE(sc.text(kLeft, kPageRow + browser_window.focused->y - PAGE_TOP_ROW, PAGE_COLUMNS).find("line 44 "),
            std::string::npos);
  sc.press('n');
  EXPECT_TRUE(after_ticks("Not found."));  // read to the page's end
  EXPECT_NE(browser_view_page(sc).find("line 60"), std::string::npos);
}

TEST_F(BrowserKeys, EscapeStopsAFindThatWaitsForThePage) {
  TcpPeer page{80};
  go("10.0.0.1/long");
  accept(page);
  const std::string text = with_length("<body>" + numbered_lines(1, 60));
  std::size_t at = 0;
  for (; at < text.size() && !status("Down shows more."); at += 100) page.send_text(text.substr(at, 100));
  sc.press('/');
  sc.type("absent");
  sc.press(GUI_KEY_ENTER);
  ASSERT_TRUE(after_ticks("Finding... (Escape stops)"));
  sc.press(GUI_KEY_ESCAPE);
  EXPECT_TRUE(status("Finding stopped."));
  sc.advance(50);
  EXPECT_TRUE(status("Finding stopped."));  // it looks no more
}

TEST_F(BrowserKeys, NumberedLinksAreReachedByTheirNumber) {
  sc.press({GUI_KEY_DOWN, '#'});  // off the address entry first, or '#' is typed into it
  std::string body;
  for (int i = 1; i <= 12; ++i) body += "<a href=l" + std::to_string(i) + ">link" + std::to_string(i) + "</a><br>";
  load(body);
  EXPECT_NE(browser_view_page(sc).find("[12]link12"), std::string::npos) << sc.screen();
  sc.press({'1', '2'});  // at once: link 12
  ASSERT_EQ(browser_window.focused->type, GUI_HYPERLINK);
  EXPECT_EQ(std::string(browser_window.focused->url), "l12");
  sc.press('1');
  sc.advance(30);  // a pause: the next digit starts a new number
  sc.press('3');
  EXPECT_EQ(std::string(browser_window.focused->url), "l3");
  sc.advance(30);
  sc.press({'9', '9'});
  EXPECT_TRUE(status("No link 99 on this screen."));  // the focus stays where 9 put it
  TcpPeer next{80};
  sc.press(GUI_KEY_ENTER);
  EXPECT_PRED2(begins, accept(next), "GET /l9 HTTP");
  next.send(PEER_RST | PEER_ACK);
  sc.settle();
}

TEST_F(BrowserKeys, HListsThePagesVisitedToOpenOneAgain) {
  sc.press({GUI_KEY_DOWN, 'h'});
  EXPECT_TRUE(status("No pages visited yet."));
  for (const char* path : {"/a", "/b", "/c", "/b"}) load("page " + std::string(path), path);
  sc.press('h');
  ASSERT_TRUE(browser_list_shown());
  const std::string shown = sc.screen();
  const std::size_t b = shown.find("http://10.0.0.1/b"), c = shown.find("http://10.0.0.1/c"),
                    a = shown.find("http://10.0.0.1/a");
  ASSERT_NE(a, std::string::npos);
  EXPECT_TRUE(b < c && c < a) << shown;  // the newest first, a page visited again once
  // The oldest: the pages just before are kept and open without the line.
  TcpPeer again{80};
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_FALSE(browser_list_shown());
  EXPECT_PRED2(begins, accept(again), "GET /a HTTP");
  again.send(PEER_RST | PEER_ACK);
  sc.settle();
}

}  // namespace

namespace {

// A form read a screen at a time in one transfer, its button pressed on the
// third screen: every field goes, and the name and town typed on the first
// two screens with them. (A piece of the body laid out and taken back at a
// pause must not leave the form's end behind it.)
TEST_F(BrowserKeys, AFormOverThreeScreensIsSentWholeFromTheLast) {
  std::string body = "<form action=/survey method=post>Name <input name=name size=10><br>";
  std::string sent = "name=ann";
  for (int i = 1; i <= 30; ++i) {
    body += "<input name=f" + std::to_string(i) + " value=v" + std::to_string(i) + " size=4><br>";
    sent += "&f" + std::to_string(i) + "=v" + std::to_string(i);
    if (i == 15) body += "Town <input name=town size=10><br>", sent += "&town=Oslo";
    if (i % 10 == 0) body += "-- part --<br>";
  }
  body += "<input type=submit name=go value=Send></form>";
  sent += "&go=Send";
  TcpPeer page{80};
  go("10.0.0.1/survey");
  accept(page);
  const std::string text = with_length(body);
  for (std::size_t at = 0; at < text.size(); at += 200) page.send_text(text.substr(at, 200));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  for (int screen = 1; screen <= 3 && focused_field() != "go"; ++screen) {
    for (int i = 0; i < 40 && focused_field() != "name" && focused_field() != "town" && focused_field() != "go"; ++i)
      sc.press(GUI_KEY_DOWN);
    if (focused_field() == "name") sc.type("ann");
    if (focused_field() == "town") sc.type("Oslo");
    if (focused_field() != "go") sc.press({GUI_KEY_ESCAPE, GUI_KEY_PAGE_DOWN});
  }
  ASSERT_EQ(focused_field(), "go");
  TcpPeer results{80};
  sc.press(GUI_KEY_ENTER);
  const std::string request = accept(results);
  EXPECT_NE(request.find("\r\n\r\n" + sent), std::string::npos) << request;
  results.send(PEER_RST | PEER_ACK);
  sc.settle();
}

}  // namespace

namespace {

// A long form read whole, a name typed on its first screen: Page Up and Down
// lay the screens out again from the kept page, and the name typed, the form's
// action and every field are still there when it is sent from its end.
TEST_F(BrowserKeys, AFormLaidOutAgainFromTheKeptPageKeepsWhatWasTyped) {
  std::string body = "<form action=/kept method=post>Name <input name=name size=10><br>";
  std::string sent = "name=ann";
  for (int i = 1; i <= 40; ++i) {
    body += "<input name=f" + std::to_string(i) + " value=v" + std::to_string(i) + " size=4><br>";
    sent += "&f" + std::to_string(i) + "=v" + std::to_string(i);
  }
  body += "<input type=submit name=go value=Send></form>";
  sent += "&go=Send";
  TcpPeer page{80};
  go("10.0.0.1/kept");
  accept(page);
  const std::string text = with_length(body);
  for (std::size_t at = 0; at < text.size(); at += 200) page.send_text(text.substr(at, 200));
  sc.settle();
  for (int i = 0; i < 10 && focused_field() != "name"; ++i) sc.press(GUI_KEY_DOWN);
  ASSERT_EQ(focused_field(), "name");
  sc.type("ann");
  sc.press(GUI_KEY_ESCAPE);
  for (int i = 0; i < 10 && !status("Done."); ++i) sc.press(GUI_KEY_PAGE_DOWN);
  ASSERT_TRUE(status("Done."));
  for (int i = 0; i < 10 && sc.screen().find("Name") == std::string::npos; ++i) sc.press(GUI_KEY_PAGE_UP);
  EXPECT_NE(sc.screen().find("Name |ann"), std::string::npos) << sc.screen();
  for (int i = 0; i < 10 && focused_field() != "go"; ++i) sc.press(GUI_KEY_PAGE_DOWN);
  for (int i = 0; i < 40 && focused_field() != "go"; ++i) sc.press(GUI_KEY_DOWN);
  ASSERT_EQ(focused_field(), "go");
  TcpPeer results{80};
  sc.press(GUI_KEY_ENTER);
  std::string request = accept(results);
  for (int i = 0; i < 10 && request.find(sent) == std::string::npos; ++i) request += results.send(PEER_ACK).text();
  EXPECT_NE(request.find("POST /kept"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\n\r\n" + sent), std::string::npos) << request;
  results.send(PEER_RST | PEER_ACK);
  sc.settle();
}

}  // namespace

namespace {

// The button at a long form's top, pressed on its first screen: the page is
// read on screen by screen to the form's end, and the form goes whole.
TEST_F(BrowserKeys, AButtonAboveTheRestOfItsFormReadsOnAndSendsItWhole) {
  std::string body = "<form action=/top method=post><input type=submit name=go value=Send><br>";
  std::string sent = "go=Send";  // in document order: the button first
  for (int i = 1; i <= 40; ++i) {
    body += "<input name=f" + std::to_string(i) + " value=v" + std::to_string(i) + " size=4><br>";
    sent += "&f" + std::to_string(i) + "=v" + std::to_string(i);
  }
  body += "</form>";
  TcpPeer page{80};
  go("10.0.0.1/top");
  accept(page);
  const std::string text = with_length(body);
  for (std::size_t at = 0; at < text.size(); at += 200) page.send_text(text.substr(at, 200));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  for (int i = 0; i < 20 && focused_field() != "go"; ++i) sc.press(GUI_KEY_DOWN);
  TcpPeer results{80};
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("Reading the rest of the form..."));
  std::string request;
  for (int i = 0; i < 100 && status("Reading the rest of the form..."); ++i) sc.advance(1);
  request = accept(results);
  for (int i = 0; i < 10 && request.find(sent) == std::string::npos; ++i) request += results.send(PEER_ACK).text();
  EXPECT_NE(request.find("\r\n\r\n" + sent), std::string::npos) << request;
  results.send(PEER_RST | PEER_ACK);
  sc.settle();
}

}  // namespace
