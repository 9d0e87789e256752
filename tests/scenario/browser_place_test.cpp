// The browser keeps the reader's place: Page Up, Home, End and Back lay a
// screen out again from the page's kept bytes without the line; past what
// is kept a Range from the nearest snapshot brings it, or, for a page without
// a validator, the page read again from its start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/browser/browser_parts.h"
#include "apps/browser/browser_store.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/net.h"
#include "peer/tcp_peer.h"
#include "scenario/browser_view.h"

namespace {

std::string lines(int first, int last) {
  std::string html;
  for (int i = first; i <= last; ++i) html += "line" + std::to_string(i) + "<br>";
  return html;
}

// What the page area shows of lines `first` to `last`.
std::string screen_of(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line" + std::to_string(i) + "\n";
  return text;
}

std::string head(const std::string& status, std::size_t length, const std::string& more = "") {
  return status + "\r\nContent-Type: text/html\r\n" + more + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

class BrowserPlace : public testing::Test {
 protected:
  BrowserPlace() { std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr); }

  void open() { sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER}); }

  void go(const std::string& address) {
    for (int i = 0; i < 40 && browser_window.focused != &browser_address_entry; ++i) sc.press(GUI_KEY_DOWN);
    sc.press(GUI_KEY_ENTER);
    for (std::size_t i = std::string(browser_entry_text).size(); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
    sc.type(address.c_str());
    sc.press(GUI_KEY_ENTER);
  }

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

  // What the browser's receive window takes now, as it last announced it.
  static std::uint32_t room(const TcpPeer& peer) {
    const NetConn* c = peer.conn();
    if (c == nullptr) return 0;
    const auto number = [](const std::uint8_t* b) {
      return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    };
    return number(c->rcv_edge) - number(c->rcv_next);
  }

  // Sends `text` from `*at` on in segments of at most 300 bytes, as far as
  // the browser's window lets it; the bytes sent.
  std::size_t pump(TcpPeer& peer, const std::string& text, std::size_t* at) {
    const std::size_t from = *at;
    for (int i = 0; i < 4000 && *at < text.size(); ++i) {
      const NetConn* c = peer.conn();
      if (c == nullptr || c->tcp_state == NET_TIME_WAIT) break;  // the browser dropped the connection
      std::uint32_t window = room(peer);
      if (window == 0 || window > 0x10000) {
        peer.tick();  // a window opened since is announced
        sc.settle();
        window = room(peer);
        if (window == 0 || window > 0x10000) break;
      }
      const std::size_t n = std::min<std::size_t>({300, window, text.size() - *at});
      peer.send_text(text.substr(*at, n));
      *at += n;
    }
    sc.settle();
    return *at - from;
  }

  void close(TcpPeer& peer) {
    peer.send(PEER_FIN | PEER_ACK);
    peer.send(PEER_ACK);
    sc.settle();
  }

  void press_link(const char* text) {
    for (int i = 0; i < 60; ++i) {
      const GuiWidget* w = browser_window.focused;
      if (w != nullptr && w->type == GUI_HYPERLINK && std::string(w->url).find(text) != std::string::npos) break;
      sc.press(GUI_KEY_DOWN);
    }
    sc.press(GUI_KEY_ENTER);
  }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(kLeft, kStatusRow, padded(text));
  }
  std::string page() const { return browser_view_page(sc); }

  Scenario sc;
};

TEST_F(BrowserPlace, PageUpHomeAndEndUseTheKeptBytesAndTheHeldTransfer) {
  open();
  TcpPeer server{80};
  go("10.0.0.1/long");
  accept(server);
  const std::string body = "<body>" + lines(1, 120);
  const std::string text = head("HTTP/1.1 200 OK", body.size(), "ETag: \"v1\"\r\n") + body;
  std::size_t at = 0;
  pump(server, text, &at);
  ASSERT_TRUE(status("Down shows more."));
  EXPECT_EQ(page(), screen_of(1, 17));
  sc.press(GUI_KEY_PAGE_DOWN);
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(page(), screen_of(35, 51));

  // Up and Home: from what was kept; the server is still held and sends nothing.
  const std::size_t held_at = at;
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_EQ(page(), screen_of(18, 34));
  EXPECT_TRUE(status("Down shows more."));
  sc.press(GUI_KEY_HOME);
  EXPECT_EQ(page(), screen_of(1, 17));
  sc.press(GUI_KEY_HOME);
  EXPECT_TRUE(status("Top of page."));
  EXPECT_EQ(pump(server, text, &at), 0u);
  EXPECT_EQ(at, held_at);

  // Down goes through the kept screens and on into the held transfer.
  for (int first : {18, 35, 52}) {
    sc.press(GUI_KEY_PAGE_DOWN);
    pump(server, text, &at);
    EXPECT_EQ(page(), screen_of(first, first + 16)) << first;
  }

  // End reads the rest on, unseen, and shows the last screen.
  sc.press(GUI_KEY_END);
  pump(server, text, &at);
  EXPECT_EQ(at, text.size());
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), screen_of(105, 120));
  close(server);

  // The whole page is kept now: up and down again without the line.
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_EQ(page(), screen_of(87, 103));
  sc.press(GUI_KEY_END);
  EXPECT_EQ(page(), screen_of(105, 120));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(http_client.conn, nullptr);
}

// Page Up while the next screen is still arriving: what comes meanwhile
// waits below, and Down lays the screen out again and goes on with it.
TEST_F(BrowserPlace, PageUpWhileAScreenArrivesHoldsTheRestForDown) {
  open();
  TcpPeer server{80};
  go("10.0.0.1/slow");
  accept(server);
  const std::string body = "<body>" + lines(1, 60);
  const std::string text = head("HTTP/1.1 200 OK", body.size()) + body;
  // The first screen and three lines more in one segment, which waits.
  std::size_t at = text.find("line21<br>");
  server.send_text(text.substr(0, at));
  sc.settle();
  ASSERT_TRUE(status("Down shows more."));
  // Down: the three lines come, and the page waits for the server.
  sc.press(GUI_KEY_PAGE_DOWN);
  ASSERT_EQ(page(), screen_of(4, 20));
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_EQ(page(), screen_of(1, 17));
  server.send_text(text.substr(at, 100));  // laid out nowhere: it waits
  at += 100;
  sc.settle();
  EXPECT_EQ(page(), screen_of(1, 17));
  sc.press(GUI_KEY_PAGE_DOWN);
  pump(server, text, &at);
  EXPECT_EQ(page(), screen_of(18, 34));
  sc.press(GUI_KEY_PAGE_DOWN);
  pump(server, text, &at);
  sc.press(GUI_KEY_PAGE_DOWN);
  pump(server, text, &at);
  EXPECT_EQ(page(), screen_of(44, 60));
  EXPECT_TRUE(status("Done."));
}

TEST_F(BrowserPlace, BackAndTheLinkAgainReturnToTheScreensLeft) {
  open();
  TcpPeer first{80};
  go("10.0.0.1/a");
  accept(first);
  const std::string body = "<body>" + lines(1, 40) + "<a href=/b>next</a><br>" + lines(42, 60);
  const std::string text = head("HTTP/1.1 200 OK", body.size()) + body;
  std::size_t at = 0;
  pump(first, text, &at);
  sc.press(GUI_KEY_PAGE_DOWN);
  sc.press(GUI_KEY_PAGE_DOWN);
  pump(first, text, &at);
  const std::string third = screen_of(35, 40) + "next\n" + screen_of(42, 51);
  ASSERT_EQ(page(), third);

  TcpPeer second{80};
  press_link("/b");
  accept(second);
  const std::string other = "<body>" + lines(1, 30);
  std::size_t other_at = 0;
  const std::string other_text = head("HTTP/1.1 200 OK", other.size()) + other;
  pump(second, other_text, &other_at);
  sc.press(GUI_KEY_PAGE_DOWN);
  pump(second, other_text, &other_at);
  EXPECT_TRUE(status("Done."));
  close(second);
  const std::string second_end = screen_of(14, 30);
  EXPECT_EQ(page(), second_end);

  // Back: the screen left, from the kept bytes; the line stays quiet.
  for (int i = 0; i < 40 && browser_window.focused != &browser_back_button; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(http_client.conn == nullptr || http_client.conn->tcp_state != NET_SYN_SENT, true);
  EXPECT_EQ(page(), third);
  EXPECT_TRUE(status("Down shows more."));
  // The link again: the page it leads to is kept too, at the screen left.
  press_link("/b");
  EXPECT_EQ(page(), second_end);
  EXPECT_TRUE(status("Done."));
  // And the first page's rest, below the screen left, comes from where the
  // transfer was held.
  for (int i = 0; i < 40 && browser_window.focused != &browser_back_button; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(page(), third);
}

// A page longer than what is kept: a screen before the kept bytes comes with
// a Range from the nearest snapshot's byte, carrying the page's ETag as
// If-Range; without a validator the page is read again from its start.
TEST_F(BrowserPlace, AScreenBeforeTheKeptBytesIsAskedForFromTheNearestSnapshot) {
  const std::string body = "<body>" + lines(1, 7000);
  ASSERT_GT(body.size(), BROWSER_KEPT_BYTES);
  const struct {
    const char* validator;  // the header, empty: none
    bool range;
  } cases[] = {{"ETag: \"v1\"\r\n", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.validator);
    open();
    TcpPeer server{80};
    go(std::string("10.0.0.1/") + (c.range ? "tagged" : "plain"));
    accept(server);
    const std::string text = head("HTTP/1.1 200 OK", body.size(), c.validator) + body;
    std::size_t at = 0;
    pump(server, text, &at);
    sc.press(GUI_KEY_END);
    pump(server, text, &at);
    ASSERT_EQ(at, text.size());
    ASSERT_TRUE(status("Done."));
    EXPECT_EQ(page(), screen_of(6985, 7000));
    close(server);

    // Up from the end until the screen is no longer kept.
    int shown = 6984;  // the document line the screen starts at
    int presses = 0;
    TcpPeer again{80};
    for (; presses < 500; ++presses) {
      // The last screen shows 16 lines and the partial one, the others 17.
      const int top = shown + (presses == 0 ? 16 : PAGE_ROWS) - PAGE_ROWS;
      shown = top > PAGE_ROWS ? top - PAGE_ROWS : 0;
      sc.press(GUI_KEY_PAGE_UP);
      if (http_client.conn != nullptr && http_client.conn->tcp_state == NET_SYN_SENT) break;
      ASSERT_EQ(page(), screen_of(shown + 1, shown + 17)) << presses;
    }
    ASSERT_LT(presses, 500);
    EXPECT_GT(shown, 0);
    const std::string request = accept(again);
    std::string part;  // the Range's answer
    std::size_t sent = 0;
    const std::size_t range_at = request.find("Range: bytes=");
    if (c.range) {
      ASSERT_NE(range_at, std::string::npos) << request;
      EXPECT_NE(request.find("If-Range: \"v1\"\r\n"), std::string::npos) << request;
      const std::size_t from = std::stoul(request.substr(range_at + 13));
      EXPECT_LT(from, body.size() - BROWSER_KEPT_BYTES + 300);  // before the kept bytes
      const std::string rest = body.substr(from);
      part = "HTTP/1.1 206 Partial Content\r\nContent-Type: text/html\r\nETag: \"v1\"\r\n"
             "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
             std::to_string(body.size()) + "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest;
      pump(again, part, &sent);
      // A screen of bytes and what the window let through, not the page.
      EXPECT_LT(sent, 12000u);
    } else {
      EXPECT_EQ(range_at, std::string::npos) << request;
      EXPECT_TRUE(status("No validator: reading from the top."));
      pump(again, text, &sent);
    }
    EXPECT_EQ(page(), screen_of(shown + 1, shown + 17));
    EXPECT_TRUE(status("Down shows more."));
    if (c.range) {
      // The Range's answer is dropped where it reaches the kept bytes (Down
      // takes it on until then): the screens below come from them alone.
      int below = shown + 17;
      for (int i = 0; i < 2 && http_client.conn != nullptr; ++i, below += PAGE_ROWS) {
        sc.press(GUI_KEY_PAGE_DOWN);
        pump(again, part, &sent);
        ASSERT_EQ(page(), screen_of(below + 1, below + 17)) << below;
      }
      EXPECT_EQ(http_client.conn, nullptr) << "the line was asked for kept screens";
      for (int i = 0; i < 30; ++i, below += PAGE_ROWS) {
        sc.press(GUI_KEY_PAGE_DOWN);
        ASSERT_EQ(page(), screen_of(below + 1, below + 17)) << below;
        EXPECT_TRUE(status("Down shows more."));
        EXPECT_EQ(http_client.conn, nullptr);
      }
    }
    again.send(PEER_RST | PEER_ACK);
    sc.settle();
  }
}

// Go to the address shown asks for the kept page only if it changed: with
// its ETag, else its date; a 304 lays it out again at the screen the reader
// was on, from the kept bytes, and Down goes on from there. A page without a
// validator, or one that changed, is read again from its top.
TEST_F(BrowserPlace, GoToTheSameAddressAsksOnlyIfThePageChanged) {
  const std::string date = "Tue, 15 Nov 1994 12:45:26 GMT";
  const struct {
    std::string validator;  // the page's header, empty: none
    std::string condition;  // the line the second request carries, empty: none
    bool unchanged;         // the answer is a 304
  } cases[] = {
      {"ETag: \"v1\"\r\nLast-Modified: " + date + "\r\n", "If-None-Match: \"v1\"\r\n", true},
      {"Last-Modified: " + date + "\r\n", "If-Modified-Since: " + date + "\r\n", true},
      {"ETag: \"v1\"\r\n", "If-None-Match: \"v1\"\r\n", false},
      {"", "", false},
  };
  const std::string body = "<body>" + lines(1, 60);
  std::uint16_t port = 8100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.validator);
    open();
    const std::string address = "10.0.0.1:" + std::to_string(++port) + "/page";
    TcpPeer server{port};
    browser_focus(&browser_address_entry);  // wherever the last case left it
    go(address);
    accept(server);
    const std::string text = head("HTTP/1.1 200 OK", body.size(), c.validator) + body;
    std::size_t at = 0;
    pump(server, text, &at);
    sc.press(GUI_KEY_PAGE_DOWN);
    pump(server, text, &at);
    ASSERT_EQ(page(), screen_of(18, 34));

    TcpPeer again{port};
    go(address);
    const std::string request = accept(again);
    if (c.condition.empty()) {
      EXPECT_EQ(request.find("If-"), std::string::npos) << request;
    } else {
      EXPECT_NE(request.find("\r\n" + c.condition), std::string::npos) << request;
    }
    if (c.unchanged) {
      again.send_text("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n");
      sc.settle();
      EXPECT_EQ(page(), screen_of(18, 34));
      EXPECT_TRUE(status("Page unchanged. Down shows more."));
      // The held first transfer was dropped: the rest comes from where the
      // kept bytes end, with a Range that carries the page's validator.
      TcpPeer rest{port};
      sc.press(GUI_KEY_PAGE_DOWN);
      EXPECT_EQ(page(), screen_of(35, 51));
      for (int i = 0; i < 4 && (http_client.conn == nullptr || http_client.conn->tcp_state != NET_SYN_SENT); ++i)
        sc.press(GUI_KEY_PAGE_DOWN);
      const std::string more = accept(rest);
      EXPECT_NE(more.find("Range: bytes="), std::string::npos) << more;
      EXPECT_NE(more.find("If-Range: "), std::string::npos) << more;
      rest.send(PEER_RST | PEER_ACK);
    } else {
      // Read from its top as a new page, which replaces the old one.
      const std::string changed = "<body>" + lines(101, 140);
      std::size_t sent = 0;
      pump(again, head("HTTP/1.1 200 OK", changed.size(), c.validator) + changed, &sent);
      EXPECT_EQ(page(), screen_of(101, 117));
      EXPECT_TRUE(status("Down shows more."));
      again.send(PEER_RST | PEER_ACK);
    }
    sc.settle();
  }
}

// After the page was read to its end, a 304 costs the line nothing more:
// the screen left and every other one come from the kept bytes.
TEST_F(BrowserPlace, AnUnchangedPageReadWholeIsLaidOutAgainWithoutTheLine) {
  open();
  TcpPeer server{80};
  go("10.0.0.1/whole");
  accept(server);
  const std::string body = "<body>" + lines(1, 40);
  const std::string text = head("HTTP/1.1 200 OK", body.size(), "ETag: \"w\"\r\n") + body;
  std::size_t at = 0;
  pump(server, text, &at);
  sc.press(GUI_KEY_END);
  pump(server, text, &at);
  ASSERT_TRUE(status("Done."));
  close(server);
  sc.press(GUI_KEY_PAGE_UP);
  ASSERT_EQ(page(), screen_of(7, 23));
  TcpPeer again{80};
  go("10.0.0.1/whole");
  accept(again);
  again.send_text("HTTP/1.1 304 Not Modified\r\n\r\n");
  sc.settle();
  EXPECT_EQ(page(), screen_of(7, 23));
  EXPECT_TRUE(status("Page unchanged. Down shows more."));
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(page(), screen_of(24, 40));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(http_client.conn, nullptr);
  // Back has no second copy of the page to return to.
  for (int i = 0; i < 40 && browser_window.focused != &browser_back_button; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(page(), screen_of(24, 40));
}


// A page long enough to fill the snapshot table: the snapshots whose bytes
// are kept are thinned first, so that every screen before the kept bytes
// still comes with a Range from at most one screen above it.
TEST_F(BrowserPlace, APageThatFillsTheSnapshotTableCostsAScreenAPageUp) {
  // Lines of about 150 bytes: 60 screens, the last 25 of them kept.
  const std::string pad(120, 'x');
  std::string body = "<body>";
  std::vector<std::size_t> offsets;  // where each document line's bytes begin
  const int line_count = 60 * PAGE_ROWS;
  for (int i = 1; i <= line_count; ++i) {
    offsets.push_back(body.size());
    body += "<span title=" + pad + ">line" + std::to_string(i) + "</span><br>";
  }
  ASSERT_GT(body.size(), 2 * BROWSER_KEPT_BYTES);
  open();
  TcpPeer server{80};
  go("10.0.0.1/wide");
  accept(server);
  const std::string text = head("HTTP/1.1 200 OK", body.size(), "ETag: \"w\"\r\n") + body;
  std::size_t at = 0;
  pump(server, text, &at);
  sc.press(GUI_KEY_END);
  pump(server, text, &at);
  ASSERT_TRUE(status("Done."));
  close(server);

  int ranges = 0;
  for (int presses = 0; presses < 80 && !status("Top of page."); ++presses) {
    TcpPeer again{80};
    const int top = browser_screen_top();
    const int shown = top > PAGE_ROWS ? top - PAGE_ROWS : 0;
    sc.press(GUI_KEY_PAGE_UP);
    if (http_client.conn == nullptr || http_client.conn->tcp_state != NET_SYN_SENT) continue;  // kept
    const std::string request = accept(again);
    // The first screen's snapshot is the page's start: asked for whole.
    const std::size_t range_at = request.find("Range: bytes=");
    const std::size_t from = range_at == std::string::npos ? 0 : std::stoul(request.substr(range_at + 13));
    const int above = shown > PAGE_ROWS ? shown - PAGE_ROWS : 0;
    // A snapshot is taken where a piece begins, which may be in the tags
    // that end the line before.
    EXPECT_GE(from + 40, above == 0 ? 0 : offsets[above]) << "screen at line " << shown;
    const std::string rest = body.substr(from);
    const std::string part = from == 0 ? text
                                       : "HTTP/1.1 206 Partial Content\r\nContent-Type: text/html\r\nContent-Range: bytes " +
                                             std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                             std::to_string(body.size()) + "\r\nContent-Length: " +
                                             std::to_string(rest.size()) + "\r\n\r\n" + rest;
    std::size_t sent = 0;
    pump(again, part, &sent);
    ASSERT_EQ(page(), screen_of(shown + 1, shown + PAGE_ROWS)) << "screen at line " << shown;
    again.send(PEER_RST | PEER_ACK);
    sc.settle();
    ++ranges;
  }
  EXPECT_TRUE(status("Top of page."));
  EXPECT_GT(ranges, 30);  // the screens before the kept bytes
}

}  // namespace
