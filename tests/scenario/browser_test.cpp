// The web browser as a user sees it, with an HTTP server in memory at the
// stack's level: what the request looks like and in which segments it goes,
// how responses in pieces are shown, and what Back, Down, Stop, Go, links and
// redirects do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "peer/tcp_peer.h"
#include "scenario/browser_view.h"

namespace {

std::string response(const std::string& head, const std::string& body) { return head + "\r\n\r\n" + body; }
std::string html_ok(const std::string& body) {
  return response("HTTP/1.0 200 OK\r\nContent-Type: text/html", body);
}

class Browser : public testing::Test {
 protected:
  Browser() { std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr); }

  // From the Programs menu: F1 opens the system menu, Right the launcher's,
  // whose first item is the browser. The focus is on the address entry.
  void open() { sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER}); }

  // Down until `widget` has the focus, as a user would.
  void focus(const GuiWidget& widget) {
    for (int i = 0; i < 40 && browser_window.focused != &widget; ++i) sc.press(GUI_KEY_DOWN);
    ASSERT_EQ(browser_window.focused, &widget);
  }
  void press_button(const GuiWidget& button) {
    focus(button);
    sc.press(GUI_KEY_ENTER);
  }

  // The address typed into the entry (whatever it held is erased first),
  // then Enter, which opens it; with `button`, Escape and Go (Up from the
  // entry) instead.
  void go(const std::string& address, bool button = false) {
    focus(browser_address_entry);
    sc.press(GUI_KEY_ENTER);  // edit
    for (std::size_t i = std::string(browser_entry_text).size(); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
    sc.type(address.c_str());
    if (button)
      sc.press({GUI_KEY_ESCAPE, GUI_KEY_UP, GUI_KEY_ENTER});
    else
      sc.press(GUI_KEY_ENTER);
  }

  // Takes the connection the browser opens: SYN+ACK with `mss`, and returns
  // the request as the stack sent it in its segments (each acknowledged).
  std::string accept(TcpPeer& peer, std::uint16_t mss = NET_MSS) {
    PeerSegment seg = peer.accept(mss);
    std::string request = seg.text();
    for (int i = 0; i < 10 && seg.sent && !seg.data.empty() && request.find("\r\n\r\n") == std::string::npos; ++i) {
      seg = peer.send(PEER_ACK);
      request += seg.text();
    }
    sc.settle();
    return request;
  }

  // A response in segments of at most `size` bytes; the last one sent.
  PeerSegment send(TcpPeer& peer, const std::string& text, std::size_t size = 300) {
    PeerSegment seg;
    for (std::size_t at = 0; at < text.size(); at += size) seg = peer.send_text(text.substr(at, size));
    sc.settle();
    return seg;
  }
  // A response and the server's close, to the acknowledgement of the
  // browser's FIN: the record is free again.
  void answer(TcpPeer& peer, const std::string& text) {
    send(peer, text);
    peer.send(PEER_FIN | PEER_ACK);
    peer.send(PEER_ACK);
    sc.settle();
  }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(kLeft, kStatusRow, padded(text));
  }
  testing::AssertionResult page_row(int row, const std::string& text) const {
    return sc.shows(kLeft, kPageRow + row, padded(text));
  }
  std::string entry() const { return sc.text(kLeft + 1, kEntryRow, 32); }

  // The page area's rows as text, trailing blanks dropped, joined by line feeds.
  std::string page() const {
    return browser_view_page(sc);
  }

  // A name the resolver has answered.
  static void known_host(const char* name, const std::uint8_t* addr) {
    DnsEntry& e = dns_entries[DNS_ENTRIES - 1];
    e.status = DNS_DONE;
    std::strcpy(e.hostname, name);
    std::copy(addr, addr + 4, e.addr);
  }

  Scenario sc;
  TcpPeer server{80};
};

bool begins(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }
bool ends(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string numbered_lines(int first, int last) {
  std::string html;
  for (int i = first; i <= last; ++i) html += "line" + std::to_string(i) + "<br>";
  return html;
}

TEST_F(Browser, GoFetchesAPageShowsItAndSaysDone) {
  open();
  EXPECT_TRUE(sc.shows(0, 1, "+[WWW]"));
  go("10.0.0.1/dir/index.html", true);
  EXPECT_TRUE(status("Connecting..."));
  EXPECT_EQ(browser_window.focused, &browser_stop_button);  // a second Enter stops it
  EXPECT_EQ(entry(), padded("http://10.0.0.1/dir/index.html", 32));

  const std::string request = accept(server);
  EXPECT_EQ(request,
            "GET /dir/index.html HTTP/1.0\r\nHost: 10.0.0.1\r\nAccept-Encoding: identity\r\nConnection: close\r\n"
            "User-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n");
  EXPECT_TRUE(status("Request sent..."));

  answer(server, html_ok("<html><head><title>T</title></head><body><p>Hello, world.</body></html>"));
  EXPECT_TRUE(status("Done."));
  bool shown = false;
  for (int row = 0; row < PAGE_ROWS; ++row) shown = shown || page_row(row, "Hello, world.");
  EXPECT_TRUE(shown) << sc.screen();
}

// The server's window holds 7 bytes: the request goes in pieces of at most
// that, each acknowledgement drawing the next, and arrives whole.
TEST_F(Browser, APeerWindowOfAFewBytesTakesTheWholeRequestInPieces) {
  open();
  go("10.0.0.1/dir/index.html");
  server.window = 7;
  const std::string request = server.collect(server.accept(NET_MSS), 7, "\r\n\r\n");
  EXPECT_EQ(request,
            "GET /dir/index.html HTTP/1.0\r\nHost: 10.0.0.1\r\nAccept-Encoding: identity\r\nConnection: close\r\n"
            "User-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n");
  server.window = 4096;
  answer(server, html_ok("<body>Small windows</body>"));
  EXPECT_TRUE(status("Done."));
}

TEST_F(Browser, ARequestLongerThanTheMssGoesOutInPiecesAndARetransmissionRepeatsItsPiece) {
  open();
  const std::string path = "/" + std::string(80, 'p');
  go("10.0.0.1" + path);
  PeerSegment seg = server.accept(64);
  ASSERT_TRUE(seg.sent);
  const std::string first = seg.text();
  EXPECT_EQ(first, "GET " + path.substr(0, 60));
  // Not acknowledged: the stack's retransmission offers the same bytes.
  PeerSegment again;
  for (int i = 0; i < 200 && !again.sent; ++i) again = server.tick();
  ASSERT_TRUE(again.sent);
  EXPECT_EQ(again.text(), first);
  EXPECT_EQ(again.seq, seg.seq);
  // Each acknowledgement brings the next piece, at most 64 bytes.
  std::string request = first;
  for (int i = 0; i < 10; ++i) {
    seg = server.send(PEER_ACK);
    if (!seg.sent || seg.data.empty()) break;
    EXPECT_LE(seg.data.size(), 64u);
    request += seg.text();
  }
  EXPECT_EQ(request, "GET " + path + " HTTP/1.0\r\nHost: 10.0.0.1\r\nAccept-Encoding: identity\r\nConnection: close\r\n"
                     "User-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n");
  sc.settle();
  answer(server, html_ok("<body>Arrived."));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), "Arrived.\n");
}

TEST_F(Browser, AQuietServerIsWaitedForMinutesAndEveryWordStartsTheWaitAfresh) {
  open();
  go("10.0.0.1/slow");
  accept(server);
  server.send_text("HTTP/1.0 200 OK\r\n\r\n<body>first ");
  sc.settle();
  PeerSegment seg;
  // A word every 50 polls, for longer than the longest wait: never given up.
  for (int i = 1; i <= 2 * HTTP_MAX_POLLS; ++i) {
    seg = server.tick();
    ASSERT_FALSE(seg.flags & PEER_RST) << "poll " << i;
    if (i % 50 == 0) server.send_text("w ");
    if (i == 20) {
      sc.settle();
      EXPECT_TRUE(status("Waiting for the server..."));
    }
  }
  sc.settle();
  EXPECT_FALSE(status("Waiting for the server..."));  // a word came just now
  // Then silence, for about five minutes of polls.
  for (int i = 1; i < HTTP_MAX_POLLS; ++i) {
    seg = server.tick();
    ASSERT_FALSE(seg.flags & PEER_RST) << "quiet poll " << i;
  }
  sc.settle();
  EXPECT_TRUE(status("Waiting for the server..."));
  seg = server.tick();
  EXPECT_TRUE(seg.flags & PEER_RST);
  sc.settle();
  EXPECT_TRUE(status("Connection timed out"));
  EXPECT_EQ(server.conn(), nullptr);
  EXPECT_EQ(page().substr(0, 12), "first w w w ");  // what came is kept
}

TEST_F(Browser, BackWalksThroughTheLastFourAddressesAndStartsOver) {
  open();
  press_button(browser_back_button);  // at start-up, with an empty history
  EXPECT_EQ(net_conns[0].tcp_state, NET_CLOSED);
  EXPECT_TRUE(status(""));
  for (int i = 1; i <= 5; ++i) {
    TcpPeer peer{80};
    go("10.0.0.1/p" + std::to_string(i));
    EXPECT_PRED2(begins, accept(peer), "GET /p" + std::to_string(i) + " HTTP");
    answer(peer, html_ok("<body>page " + std::to_string(i)));
    EXPECT_EQ(page(), "page " + std::to_string(i) + "\n");
    if (i == 1) {  // nothing before the first page: Back keeps it
      press_button(browser_back_button);
      EXPECT_EQ(peer.conn(), nullptr);
      EXPECT_EQ(entry(), padded("http://10.0.0.1/p1", 32));
      EXPECT_TRUE(status("Done."));
      press_button(browser_down_button);  // the page was read to its end: nothing is fetched
      EXPECT_TRUE(status("End of page."));
      EXPECT_EQ(peer.conn(), nullptr);
    }
  }
  // The page before is kept and comes back without the line; the earlier
  // ones are fetched again, each pushing out the one read longest ago.
  bool first = true;
  for (const int expected : {4, 3, 2, 1, 4}) {
    TcpPeer peer{80};
    press_button(browser_back_button);
    if (first) {
      first = false;
      EXPECT_EQ(http_client.conn, nullptr);
      EXPECT_TRUE(status("Done."));
    } else {
      EXPECT_PRED2(begins, accept(peer), "GET /p" + std::to_string(expected) + " HTTP");
      answer(peer, html_ok("<body>page " + std::to_string(expected)));
    }
    EXPECT_EQ(page(), "page " + std::to_string(expected) + "\n");
    EXPECT_EQ(entry(), padded("http://10.0.0.1/p" + std::to_string(expected), 32));
  }
}

std::string screen_of(int first, int last) {
  std::string lines;
  for (int i = first; i <= last; ++i) lines += "line" + std::to_string(i) + "\n";
  return lines;
}

std::string with_length(const std::string& status_line, const std::string& body, const std::string& more = "") {
  return status_line + "\r\nContent-Type: text/html\r\n" + more + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST_F(Browser, ALongPageIsReadInOneTransferAScreenAtATime) {
  open();
  go("10.0.0.1/long");
  accept(server);
  const std::string body = "<body>" + numbered_lines(1, 40);
  // Segments of 100 bytes: the first screen fills in the fifth, and what
  // follows waits in the browser; the connection is kept.
  const PeerSegment last = send(server, with_length("HTTP/1.1 200 OK", body), 100);
  EXPECT_TRUE(status("Down shows more."));
  EXPECT_FALSE(last.flags & (PEER_RST | PEER_FIN));
  ASSERT_NE(server.conn(), nullptr);
  EXPECT_EQ(server.conn()->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(page(), screen_of(1, 17));

  // Down shows the next screen from the bytes kept, and keeps the focus.
  press_button(browser_down_button);
  EXPECT_EQ(page(), screen_of(18, 34));
  EXPECT_TRUE(status("Down shows more."));
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(browser_window.focused, &browser_down_button);
  EXPECT_EQ(page(), screen_of(24, 40));
  EXPECT_TRUE(status("Done."));
  // The body is complete by its length: the browser closes with a FIN.
  const PeerSegment fin = server.tick();
  EXPECT_TRUE(fin.flags & PEER_FIN);
  EXPECT_FALSE(fin.flags & PEER_RST);
  server.send(PEER_FIN | PEER_ACK);
  sc.settle();

  // Down at the end says so at once; nothing is fetched.
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("End of page."));
  EXPECT_EQ(server.conn()->tcp_state, NET_TIME_WAIT);

  // Page Up lays the screen before out again from the bytes kept: nothing
  // goes on the line.
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_EQ(http_client.conn, nullptr);
  EXPECT_EQ(page(), screen_of(7, 23));
  EXPECT_TRUE(status("Down shows more."));
  // Once more to the first screen, and then there is nothing above it.
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_EQ(page(), screen_of(1, 17));
  sc.press(GUI_KEY_PAGE_UP);
  EXPECT_TRUE(status("Top of page."));
  EXPECT_EQ(page(), screen_of(1, 17));
  // Down goes on from the kept bytes to the end again.
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(page(), screen_of(18, 34));
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(page(), screen_of(24, 40));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(http_client.conn, nullptr);
}

// The server is held back while the reader pauses: what it sends after the
// pause uses up the window it had been given, and the window announced
// shrinks to 0 and stays there until Down.
TEST_F(Browser, WhileTheReaderPausesTheAnnouncedWindowClosesToZero) {
  open();
  go("10.0.0.1/long");
  accept(server);
  const std::string text = with_length("HTTP/1.1 200 OK", "<body>" + numbered_lines(1, 300));
  std::size_t at = 0;
  PeerSegment seg;
  for (; at < text.size() && !status("Down shows more."); at += 100) seg = send(server, text.substr(at, 100));
  ASSERT_TRUE(status("Down shows more."));
  std::uint16_t window = seg.window;
  for (int i = 0; i < 20 && window > 0 && at < text.size(); ++i, at += 100) {
    seg = send(server, text.substr(at, std::min<std::size_t>(100, window)));
    ASSERT_TRUE(seg.sent) << i;
    EXPECT_LT(seg.window, window) << i;  // never opened while the reader pauses
    window = seg.window;
  }
  EXPECT_EQ(window, 0);
  EXPECT_TRUE(status("Down shows more."));
  ASSERT_NE(server.conn(), nullptr);
  EXPECT_EQ(server.conn()->tcp_state, NET_ESTABLISHED);
}

TEST_F(Browser, AReaderWhoPausedPastTheServersPatienceGetsTheRestFromWhereReadingStopped) {
  const std::string body = "<body>" + numbered_lines(1, 40);
  open();
  for (const bool partial : {true, false}) {
    const std::uint16_t port = partial ? 80 : 8080;  // a server of its own for each
    TcpPeer first{port};
    go("10.0.0.1:" + std::to_string(port) + "/long");
    accept(first);
    // The server sends part of the page, then gives up on the paused reader.
    const std::string head = with_length("HTTP/1.1 200 OK", body);
    const std::size_t sent = head.size() - body.size() + 250;
    send(first, head.substr(0, sent), 100);
    EXPECT_TRUE(status("Down shows more."));
    first.send(PEER_FIN | PEER_ACK);
    first.send(PEER_ACK);
    sc.settle();
    EXPECT_TRUE(status("Down shows more."));  // the reader hears of it only at Down
    EXPECT_EQ(page(), screen_of(1, 17));

    // Down shows what was kept, then asks for the rest only.
    TcpPeer second{port};
    press_button(browser_down_button);
    EXPECT_TRUE(status("Asking for the rest of the page..."));
    const std::string request = accept(second);
    EXPECT_NE(request.find("\r\nRange: bytes=250-\r\n"), std::string::npos) << request;
    const std::string rest = body.substr(250);
    if (partial)  // the rest alone
      send(second, with_length("HTTP/1.1 206 Partial Content", rest,
                               "Content-Range: bytes 250-" + std::to_string(body.size() - 1) + "/" +
                                   std::to_string(body.size()) + "\r\n"));
    else  // the whole page again: what was read is skipped unseen
      send(second, with_length("HTTP/1.1 200 OK", body));
    EXPECT_EQ(page(), screen_of(18, 34)) << (partial ? "206" : "200");
    press_button(browser_down_button);
    EXPECT_EQ(page(), screen_of(24, 40));
    EXPECT_TRUE(status("Done."));
  }
}

TEST_F(Browser, AServerThatGaveUpWhileTheWindowWasHeldIsAskedForTheRestAfterDown) {
  // Its close waited behind the data the closed window held back, so the
  // browser learns of it only once Down has opened the window again.
  const std::string body = "<body>" + numbered_lines(1, 40);
  const std::string head = with_length("HTTP/1.1 200 OK", body);
  open();
  go("10.0.0.1/long");
  accept(server);
  send(server, head.substr(0, head.size() - body.size() + 250), 100);
  EXPECT_TRUE(status("Down shows more."));
  press_button(browser_down_button);
  EXPECT_EQ(page(), screen_of(9, 25));  // what was kept; the rest is awaited
  TcpPeer again{80};
  server.send(PEER_FIN | PEER_ACK);
  server.send(PEER_ACK);
  sc.settle();
  EXPECT_TRUE(status("Asking for the rest of the page..."));
  const std::string request = accept(again);
  EXPECT_NE(request.find("\r\nRange: bytes=250-\r\n"), std::string::npos) << request;
  send(again, with_length("HTTP/1.1 206 Partial Content", body.substr(250),
                          "Content-Range: bytes 250-" + std::to_string(body.size() - 1) + "/" +
                              std::to_string(body.size()) + "\r\n"));
  EXPECT_EQ(page(), screen_of(18, 34));
  press_button(browser_down_button);
  EXPECT_EQ(page(), screen_of(24, 40));
  EXPECT_TRUE(status("Done."));
}

// The Range for the rest carries the first answer's validator as If-Range.
// A part, or the whole page with that validator (a server that ignores
// ranges), goes on where reading stopped; the whole page with another one,
// or none, is a new version: it is read from its start, never joined on.
TEST_F(Browser, TheRestOfAPageIsJoinedOnOnlyToTheVersionItWasAskedFor) {
  const std::string body = "<body>" + numbered_lines(1, 40);
  std::string changed = "<body>";
  for (int i = 1; i <= 30; ++i) changed += "new" + std::to_string(i) + "<br>";
  const std::string date = "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
  const std::string later = "Last-Modified: Wed, 16 Nov 1994 08:00:00 GMT\r\n";
  const std::string part = "Content-Range: bytes 250-" + std::to_string(body.size() - 1) + "/" +
                           std::to_string(body.size()) + "\r\n";
  const std::string long_tag = "ETag: \"" + std::string(240, 't') + "\"\r\n";  // longer than a header line
  const struct {
    std::string first;     // the first answer's validator headers
    std::string if_range;  // what the Range request carries besides the Range
    std::string status_line, headers, body;  // the answer to it
    bool joined;           // the rest follows what was read; else the new page from its start
  } cases[] = {
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 206 Partial Content", part, body.substr(250), true},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", "ETag: \"v1\"\r\n", body, true},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", "ETag: \"v2\"\r\n", changed, false},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", "", changed, false},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", "ETag: W/\"v1\"\r\n", changed, false},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", long_tag, changed, false},
      {"ETag: \"v1\"\r\n", "If-Range: \"v1\"\r\n", "HTTP/1.1 200 OK", "ETag: \"v2\"\r\n", "<body>Moved on.", false},
      {date, "If-Range: Tue, 15 Nov 1994 12:45:26 GMT\r\n", "HTTP/1.1 200 OK", date, body, true},
      {date, "If-Range: Tue, 15 Nov 1994 12:45:26 GMT\r\n", "HTTP/1.1 200 OK", later, changed, false},
      {date, "If-Range: Tue, 15 Nov 1994 12:45:26 GMT\r\n", "HTTP/1.1 200 OK", "", changed, false},
      // A weak tag is no validator here, the date beside it is.
      {"ETag: W/\"w1\"\r\n" + date, "If-Range: Tue, 15 Nov 1994 12:45:26 GMT\r\n", "HTTP/1.1 200 OK",
       "ETag: W/\"w2\"\r\n" + date, body, true},
      // Nothing to send as If-Range: the whole page is skipped to where reading stopped, as from servers of old.
      {"ETag: W/\"w1\"\r\n", "", "HTTP/1.1 200 OK", "ETag: W/\"w1\"\r\n", body, true},
      {"", "", "HTTP/1.0 200 OK", "", body, true},
      {long_tag + date, "", "HTTP/1.1 200 OK", date, body, true},
  };
  open();
  std::uint16_t port = 8000;
  for (const auto& c : cases) {
    const std::string label = c.first + "-> " + c.status_line + "\r\n" + c.headers;
    ++port;  // a server of its own for each
    TcpPeer first{port};
    go("10.0.0.1:" + std::to_string(port) + "/long");
    accept(first);
    const std::string head = with_length("HTTP/1.1 200 OK", body, c.first);
    send(first, head.substr(0, head.size() - body.size() + 250), 100);
    first.send(PEER_FIN | PEER_ACK);
    first.send(PEER_ACK);
    sc.settle();
    ASSERT_EQ(page(), screen_of(1, 17)) << label;

    TcpPeer second{port};
    press_button(browser_down_button);
    const std::string request = accept(second);
    EXPECT_NE(request.find("\r\nRange: bytes=250-\r\n" + c.if_range), std::string::npos) << label << request;
    if (c.if_range.empty()) {
      EXPECT_EQ(request.find("If-Range"), std::string::npos) << label << request;
    }
    send(second, with_length(c.status_line, c.body, c.headers));
    if (c.joined) {
      EXPECT_EQ(page(), screen_of(18, 34)) << label;
      EXPECT_TRUE(status("Down shows more.")) << label;
      press_button(browser_down_button);
      EXPECT_EQ(page(), screen_of(24, 40)) << label;
      EXPECT_TRUE(status("Done.")) << label;
    } else if (c.body == changed) {
      // The new version from its top, nothing of the old one left; Down reads on in it.
      const auto new_lines = [](int from, int to) {
        std::string lines;
        for (int i = from; i <= to; ++i) lines += "new" + std::to_string(i) + "\n";
        return lines;
      };
      EXPECT_EQ(page(), new_lines(1, 17)) << label;
      EXPECT_TRUE(status("The page changed. Down shows more.")) << label;
      press_button(browser_down_button);
      EXPECT_EQ(page(), new_lines(14, 30)) << label;
      EXPECT_TRUE(status("Done.")) << label;
    } else {
      EXPECT_EQ(page(), "Moved on.\n") << label;
      EXPECT_TRUE(status("The page changed. Done.")) << label;
    }
  }
}

TEST_F(Browser, NoConnectionRecordRunsOutHoweverFastPagesAreOpened) {
  open();
  for (int i = 0; i < 3 * NET_CONNS; ++i) {
    go("10.0.0.1/p" + std::to_string(i));  // never answered
    ASSERT_TRUE(status("Connecting...")) << i;
    press_button(browser_down_button);
    press_button(browser_back_button);
  }
}

// The page area scrolls on the screen itself and only new rows are drawn:
// what that leaves is what drawing the whole window shows, characters and
// colours, whatever pieces the page comes in.
TEST_F(Browser, APageDrawnRowByRowLooksAsWhenDrawnWhole) {
  std::string body = "<body><center>Title</center>";
  for (int i = 0; i < 12; ++i)
    body += "l" + std::to_string(i) + " <a href=u" + std::to_string(i) + ">link " + std::to_string(i) + "</a>, text<br>";
  body += "<form><input name=q value=v> <input type=checkbox name=c checked><input type=submit></form>more<br>";
  open();
  for (const std::size_t piece : {7, 23, 64, 300}) {
    TcpPeer peer{80};
    go("10.0.0.1/p" + std::to_string(piece));
    accept(peer);
    send(peer, html_ok(body), piece);  // still coming: no last whole redraw
    sc.settle();
    std::vector<std::uint16_t> shown;
    const auto cells = [&] {
      std::vector<std::uint16_t> all;
      for (int y = 1; y < 25; ++y)
        for (int x = 0; x < 38; ++x) all.push_back(static_cast<std::uint16_t>(sc.ch(x, y) | sc.attr(x, y) << 8));
      return all;
    };
    shown = cells();
    const int cursor_x = sc.cursor_x(), cursor_y = sc.cursor_y();
    gui_redraw_all(1, 25);
    EXPECT_EQ(shown, cells()) << "in pieces of " << piece << "\n" << sc.screen();
    EXPECT_EQ(cursor_x, sc.cursor_x());
    EXPECT_EQ(cursor_y, sc.cursor_y());
    // The page starts at the area's top row and ends above blank rows.
    EXPECT_NE(sc.text(kLeft, kPageRow, PAGE_COLUMNS).find("Title"), std::string::npos) << piece;
    EXPECT_TRUE(page_row(PAGE_ROWS - 1, "")) << piece;
    EXPECT_TRUE(ends(page(), "\nmore\n")) << piece;
    peer.send(PEER_RST | PEER_ACK);
    sc.settle();
  }
}

TEST_F(Browser, DownAfterAStopContinuesWhereTheTransferStopped) {
  open();
  go("10.0.0.1/slow");
  accept(server);
  send(server, html_ok("<body>" + numbered_lines(1, 3) + "half a li"));
  press_button(browser_stop_button);
  EXPECT_TRUE(status("Stopped."));  // at once; the connection is aborted at its next report
  const PeerSegment seg = server.tick();
  EXPECT_TRUE(seg.flags & PEER_RST);
  sc.settle();
  EXPECT_TRUE(status("Stopped."));
  EXPECT_EQ(page(), "line1\nline2\nline3\nhalf a li\n");  // the last, partial line is shown

  // Nothing more of the stopped transfer reaches the page.
  server.send_text("ne<br>never shown");
  sc.settle();
  EXPECT_EQ(page(), "line1\nline2\nline3\nhalf a li\n");

  TcpPeer again{80};
  press_button(browser_down_button);
  accept(again);
  answer(again, html_ok("<body>" + numbered_lines(1, 3) + "half a line<br>the rest"));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), "line1\nline2\nline3\nhalf a line\nthe rest\n");
}

TEST_F(Browser, RedirectsOpenTheirTargetWithItsOwnHostAndPort) {
  known_host("other.example", TcpPeer::kAddr);
  open();
  go("10.0.0.1/old");
  accept(server);
  // To another host name, looked up like any other: the Host header is the new one.
  const PeerSegment rst = server.send_text("HTTP/1.1 301 Moved Permanently\r\nLocation: http://other.example/new\r\n\r\n");
  EXPECT_TRUE(rst.flags & PEER_RST);  // the redirect's body is not waited for
  sc.settle();
  TcpPeer second{80};
  EXPECT_PRED2(begins, accept(second), "GET /new HTTP/1.0\r\nHost: other.example\r\nAccept-Encoding: identity\r\n");
  EXPECT_EQ(entry(), padded("http://other.example/new", 32));

  // To an explicit port, relative to the page: the port goes into the Host header.
  second.send_text("HTTP/1.1 302\r\nLocation: //other.example:8080/p?x=1#frag\r\n\r\n");
  sc.settle();
  TcpPeer third{8080};
  EXPECT_PRED2(begins, accept(third), "GET /p?x=1 HTTP/1.0\r\nHost: other.example:8080\r\nAccept-Encoding: identity\r\n");
  answer(third, html_ok("<body><a href=q>next</a>"));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(entry(), padded("http://other.example:8080/p?x=1", 32));

  // A link on that page keeps the port.
  ASSERT_EQ(page_widget_count, 1);
  EXPECT_STREQ(page_widgets[0].url, "q");
  focus(page_widgets[0]);
  EXPECT_TRUE(status("q"));  // the focus on a link shows its address
  TcpPeer fourth{8080};
  sc.press(GUI_KEY_ENTER);
  EXPECT_PRED2(begins, accept(fourth), "GET /q HTTP/1.0\r\nHost: other.example:8080\r\nAccept-Encoding: identity\r\n");
  EXPECT_EQ(entry(), padded("http://other.example:8080/q", 32));
}

// A link's address shows only while the focus is on it: wherever the focus
// goes from there, to another link or off the links, the status follows.
TEST_F(Browser, TheStatusShowsALinksAddressOnlyWhileTheFocusIsOnIt) {
  open();
  go("10.0.0.1/links");
  accept(server);
  answer(server, html_ok("<body><form action=f><input name=q></form><a href=one>1</a> <a href=two>2</a>"
                         "<form action=g><input type=submit value=Send></form>"));
  ASSERT_EQ(page_widget_count, 4);
  GuiWidget& field = page_widgets[0];
  GuiWidget& first = page_widgets[1];
  GuiWidget& second = page_widgets[2];
  GuiWidget& send_button = page_widgets[3];
  ASSERT_EQ(field.type, GUI_TEXTENTRY);
  ASSERT_STREQ(first.url, "one");
  ASSERT_STREQ(second.url, "two");
  ASSERT_EQ(send_button.type, GUI_BUTTON);
  const struct {
    const char* where;
    std::uint16_t key;
    GuiWidget* target;
    const char* status;
  } cases[] = {
      {"the next link", GUI_KEY_DOWN, &second, "two"},
      {"the page's button after the links", GUI_KEY_DOWN, &send_button, "Done."},
      {"the form's entry before them", GUI_KEY_UP, &field, "Done."},
      {"the address entry", GUI_KEY_UP, &browser_address_entry, "Done."},
      {"Go", GUI_KEY_UP, &browser_go_button, "Done."},
      {"Back", GUI_KEY_UP, &browser_back_button, "Done."},
  };
  for (const auto& c : cases) {
    focus(first);
    ASSERT_TRUE(status("one")) << c.where;
    for (int i = 0; i < 40 && browser_window.focused != c.target; ++i) sc.press(c.key);
    ASSERT_EQ(browser_window.focused, c.target) << c.where;
    EXPECT_TRUE(status(c.status)) << c.where;
  }

  // What comes back is the browser's word at the time, whatever it is.
  TcpPeer longer{80};
  go("10.0.0.1/long");
  accept(longer);
  send(longer, with_length("HTTP/1.1 200 OK", "<body><a href=more>m</a><br>" + numbered_lines(1, 40)), 100);
  ASSERT_TRUE(status("Down shows more."));
  focus(page_widgets[0]);
  EXPECT_TRUE(status("more"));
  sc.press(GUI_KEY_UP);
  EXPECT_EQ(browser_window.focused, &browser_address_entry);
  EXPECT_TRUE(status("Down shows more."));
}

// A link whose text wraps is one widget per row: the focus stops on it once,
// on its first row, which shows the focus, coming from above or below.
TEST_F(Browser, ALinkOnTwoRowsIsOneStopOfTheFocus) {
  open();
  go("10.0.0.1/wrapped");
  accept(server);
  answer(server, html_ok("<body><a href=long>a link whose text is longer than one row</a> <a href=next>next</a>"));
  ASSERT_EQ(page_widget_count, 3);
  GuiWidget& first_row = page_widgets[0];
  GuiWidget& next = page_widgets[2];
  ASSERT_EQ(page_widgets[1].url, first_row.url);  // the second row of the same link
  ASSERT_STREQ(next.url, "next");
  ASSERT_EQ(browser_window.focused, &browser_stop_button);
  const std::uint8_t plain = sc.attr(kLeft + next.x, kPageRow + next.y - PAGE_TOP_ROW);

  focus(browser_address_entry);
  sc.press(GUI_KEY_DOWN);
  EXPECT_EQ(browser_window.focused, &first_row);
  EXPECT_TRUE(status("long"));
  EXPECT_NE(sc.attr(kLeft + first_row.x, kPageRow + first_row.y - PAGE_TOP_ROW), plain);
  sc.press(GUI_KEY_DOWN);
  EXPECT_EQ(browser_window.focused, &next);
  EXPECT_TRUE(status("next"));
  sc.press(GUI_KEY_UP);
  EXPECT_EQ(browser_window.focused, &first_row);
  EXPECT_TRUE(status("long"));
  sc.press(GUI_KEY_UP);
  EXPECT_EQ(browser_window.focused, &browser_address_entry);
}

TEST_F(Browser, ContentThatIsNotTextIsNotLaidOut) {
  open();
  go("10.0.0.1/picture.png");
  accept(server);
  const PeerSegment rst = server.send_text("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n<b>x</b>");
  EXPECT_TRUE(rst.flags & PEER_RST);
  sc.settle();
  EXPECT_TRUE(status("Not a text page."));
  EXPECT_EQ(page(), "");

  TcpPeer text{80};
  go("10.0.0.1/notes.txt");
  accept(text);
  answer(text, "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n<b>kept</b>\n  two  spaces\n");
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), "<b>kept</b>\n  two  spaces\n");
}

TEST_F(Browser, OpeningAPageWhileAnotherLoadsEndsTheFirst) {
  open();
  go("10.0.0.1/first");
  accept(server);
  send(server, html_ok("<body>first page "));
  TcpPeer second{8080};
  go("10.0.0.1:8080/second");
  EXPECT_TRUE(status("Connecting..."));
  // The first connection's next report aborts it; its data never shows.
  const PeerSegment rst = server.send_text("more of the first page<br>");
  EXPECT_TRUE(rst.flags & PEER_RST);
  sc.settle();
  EXPECT_TRUE(status("Connecting..."));
  EXPECT_PRED2(begins, accept(second), "GET /second HTTP/");
  answer(second, html_ok("<body>second page"));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), "second page\n");
}

TEST_F(Browser, OnlyItsOwnNameLookupsReachTheBrowser) {
  const std::uint8_t name_server[4] = {10, 0, 0, 53};  // asked, never answering here
  dns_set_server(name_server);
  open();
  go("www.example.org/");
  EXPECT_TRUE(status("Resolving host..."));
  DnsEntry* entry = nullptr;
  for (DnsEntry& e : dns_entries)
    if (std::strcmp(e.hostname, "www.example.org") == 0) entry = &e;
  ASSERT_NE(entry, nullptr);
  // Another program's lookup fails: not the browser's business.
  kern_post(dns_ev_found, "telnet.example", KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(status("Resolving host..."));
  // Its own is answered: the page opens.
  entry->status = DNS_DONE;
  std::copy(TcpPeer::kAddr, TcpPeer::kAddr + 4, entry->addr);
  kern_post(dns_ev_found, entry->hostname, KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(status("Connecting..."));
  EXPECT_PRED2(begins, accept(server), "GET / HTTP/1.0\r\nHost: www.example.org\r\n");

  // Stop while the name is looked up: its answer opens nothing.
  go("later.example");
  press_button(browser_stop_button);
  EXPECT_TRUE(status("Stopped."));
  for (DnsEntry& e : dns_entries)
    if (std::strcmp(e.hostname, "later.example") == 0) {
      e.status = DNS_DONE;
      std::copy(TcpPeer::kAddr, TcpPeer::kAddr + 4, e.addr);
    }
  kern_post(dns_ev_found, "later.example", KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(status("Stopped."));

  // A lookup that fails says so.
  go("nowhere.example");
  for (DnsEntry& e : dns_entries)
    if (std::strcmp(e.hostname, "nowhere.example") == 0) e.status = DNS_ERROR;
  kern_post(dns_ev_found, "nowhere.example", KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(status("Host not found."));
}

TEST_F(Browser, AddressesThatCannotBeOpenedSaySo) {
  open();
  const struct {
    const char* typed;
    const char* status;
  } cases[] = {
      {"ftp://10.0.0.1/", "Only http(s):// pages can be opened."},
      {"mailto:someone@example.org", "Only http(s):// pages can be opened."},
      {"10.0.0.1:99999/", "Address not understood."},
      {"a-host-name-longer-than-32-characters.example/", "Address too long."},
  };
  for (const auto& c : cases) {
    go(c.typed);
    EXPECT_TRUE(status(c.status)) << c.typed;
    EXPECT_EQ(server.conn(), nullptr) << c.typed;
  }
}

TEST_F(Browser, TheAboutDialogsLinkOpensInTheRunningBrowser) {
  known_host("pelorax.example.org", TcpPeer::kAddr);
  open();
  // F1, then the system menu's first item: About. Its link has the focus
  // after Close's: Up from Close.
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT, GUI_KEY_ENTER});
  ASSERT_NE(gui_dialog, nullptr);
  sc.press({GUI_KEY_UP, GUI_KEY_ENTER});
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_PRED2(begins, accept(server), "GET / HTTP/1.0\r\nHost: pelorax.example.org\r\n");
  EXPECT_EQ(entry(), padded("http://pelorax.example.org/", 32));
}

// What a program draws in its window while a dialog is open stays under the
// dialog: the dialog is drawn whole until it closes, and its close redraws
// the window with what came meanwhile.
TEST_F(Browser, APageThatArrivesUnderADialogLeavesTheDialogWhole) {
  open();
  go("10.0.0.1/");
  accept(server);
  sc.press({GUI_KEY_F1, GUI_KEY_LEFT, GUI_KEY_ENTER});  // About
  ASSERT_EQ(gui_dialog, &sysmenu_about);
  std::vector<std::string> dialog;
  for (int y = sysmenu_about.y; y < sysmenu_about.y + sysmenu_about.h; ++y)
    dialog.push_back(sc.text(sysmenu_about.x, y, sysmenu_about.w));
  std::string body = "<body>";
  for (int i = 0; i < 12; ++i) body += "<a href=/l" + std::to_string(i) + ">link " + std::to_string(i) + " runs on to the window's edge</a><br>";
  answer(server, html_ok(body));
  ASSERT_GT(page_widget_count, 0);
  for (int y = sysmenu_about.y; y < sysmenu_about.y + sysmenu_about.h; ++y)
    EXPECT_EQ(sc.text(sysmenu_about.x, y, sysmenu_about.w), dialog[y - sysmenu_about.y]) << "row " << y << "\n" << sc.screen();
  sc.press(GUI_KEY_ENTER);  // Close
  ASSERT_EQ(gui_dialog, nullptr);
  EXPECT_NE(sc.screen().find("link 0 runs on to the window's edge"), std::string::npos) << sc.screen();
}

TEST_F(Browser, AFilledFormSendsItsQueryResolvedAgainstThePage) {
  open();
  go("10.0.0.1/dir/form.html");
  accept(server);
  answer(server, html_ok("<body><form action=find><input type=hidden name=lang value=en>"
                         "<input name=q size=12><input type=submit name=s value=Search></form>"));
  ASSERT_EQ(page_widget_count, 2);
  GuiWidget& field = page_widgets[0];
  GuiWidget& button = page_widgets[1];
  ASSERT_EQ(field.type, GUI_TEXTENTRY);
  ASSERT_EQ(button.type, GUI_BUTTON);
  focus(field);
  sc.type("fish & chips");
  TcpPeer results{80};
  sc.press(GUI_KEY_ENTER);  // the form's one button is meant
  EXPECT_PRED2(begins, accept(results), "GET /dir/find?lang=en&q=fish+%26+chips&s=Search HTTP/1.0\r\n");  // in document order
  EXPECT_EQ(entry(), "http://10.0.0.1/dir/find?lang=en");  // the entry shows its first 32
}

// Enter after typing into an entry sends its form when the form has one
// button or that one entry, as browsers do: with the form's first button.
// Enter in a form's text entry goes on to its next text field, and sends
// the form from its last one, with the form's first button.
TEST_F(Browser, EnterInAnEntryGoesToTheNextFieldAndSendsFromTheLast) {
  const struct {
    const char* form;
    bool goes_on;  // the first Enter moves to the second entry, where "cd" and Enter send
    const char* sent;
  } cases[] = {
      {"<input name=q>", false, "GET /f?q=ab HTTP"},
      {"<input name=q><input type=password name=p><input type=submit name=s value=Go>", true,
       "GET /f?q=ab&p=cd&s=Go HTTP"},
      {"<input name=q><input type=submit name=a value=1><input type=submit name=b value=2>", false,
       "GET /f?q=ab&a=1 HTTP"},
      {"<input name=q><input name=r>", true, "GET /f?q=ab&r=cd HTTP"},
      {"<input name=q><a href=x>a link between</a><input name=r><input type=image name=b>"
       "<input type=submit name=a value=1>", true, "GET /f?q=ab&r=cd&b.x=0&b.y=0 HTTP"},
  };
  open();
  for (const auto& c : cases) {
    TcpPeer page{80};
    go("10.0.0.1/form");
    accept(page);
    answer(page, html_ok(std::string("<body><form action=f>") + c.form + "</form>"));
    ASSERT_TRUE(status("Done.")) << c.form;
    focus(page_widgets[0]);
    TcpPeer results{80};
    sc.type("ab");
    sc.press(GUI_KEY_ENTER);
    if (c.goes_on) {
      EXPECT_EQ(http_client.conn, nullptr) << c.form;  // nothing went out yet
      const PageItem* next = page_item_of(browser_window.focused);
      ASSERT_NE(next, nullptr) << c.form;
      EXPECT_EQ(next->kind, PAGE_ITEM_ENTRY) << c.form;
      sc.type("cd");
      sc.press(GUI_KEY_ENTER);
    }
    EXPECT_PRED2(begins, accept(results), c.sent) << c.form;
    results.send(PEER_RST | PEER_ACK);
    sc.settle();
  }
}

// A window closed with its [x] opens again with the address entry focused:
// what is typed goes into it, and a reflex Enter does not close it again.
TEST_F(Browser, AWindowClosedWithItsCloseButtonOpensWithTheEntryFocused) {
  open();
  focus(browser_window.close_button);
  sc.press(GUI_KEY_ENTER);
  ASSERT_FALSE(gui_window_listed(&browser_window));
  ASSERT_EQ(browser_window.focused, &browser_window.close_button);
  sc.press({GUI_KEY_F1, GUI_KEY_ENTER});  // the Programs menu again, as used last: "Web browser"
  ASSERT_TRUE(gui_window_listed(&browser_window));
  EXPECT_EQ(browser_window.focused, &browser_address_entry);
  sc.type("10.0.0.1/x");
  EXPECT_EQ(std::string(browser_entry_text), "10.0.0.1/x");
}

// After Go the focus is on Stop, and Stop is drawn as the focused widget
// while the request connects, as Back and Down are after their own press.
TEST_F(Browser, TheButtonThatTakesTheFocusIsDrawnFocused) {
  open();
  const int stop_x = kLeft + browser_stop_button.x;
  const int go_x = kLeft + browser_go_button.x;
  const std::uint8_t plain = sc.attr(go_x, kEntryRow - 1);
  go("10.0.0.1/slow");
  ASSERT_EQ(browser_window.focused, &browser_stop_button);
  EXPECT_NE(sc.attr(stop_x, kEntryRow - 1), plain);
  EXPECT_EQ(sc.attr(go_x, kEntryRow - 1), plain);
}

// A form whose end has not arrived may have fields still to come: its
// button (or Enter) waits for the end, reading on, and sends it whole then;
// Escape gives up the wait.
TEST_F(Browser, AFormIsSentOnlyOnceItsEndHasArrived) {
  open();
  go("10.0.0.1/form");
  accept(server);
  send(server, html_ok("<body><form action=f><input name=q><input type=submit name=s value=Go>"));
  ASSERT_EQ(page_widget_count, 2);
  focus(page_widgets[0]);
  TcpPeer results{80};
  sc.type("ab");
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("Reading the rest of the form..."));
  sc.press(GUI_KEY_ESCAPE);
  EXPECT_TRUE(status("The form is not sent."));
  press_button(page_widgets[1]);
  EXPECT_TRUE(status("Reading the rest of the form..."));
  sc.advance(20);
  EXPECT_EQ(http_client.conn, server.conn());  // the page goes on arriving; nothing else went out

  send(server, "<input type=hidden name=late value=1></form>");
  sc.advance(10);
  EXPECT_PRED2(begins, accept(results), "GET /f?q=ab&s=Go&late=1 HTTP");
}

TEST_F(Browser, APostedFormSendsItsFieldsAsTheBodyAndBackReturnsToIt) {
  open();
  go("10.0.0.1/dir/login.html");
  accept(server);
  answer(server, html_ok("<body><form method=POST action=login><input name=user value=a>"
                         "<input type=password name=pw><input type=checkbox name=keep value=yes>"
                         "<input type=submit name=go value=\"Log in\"></form>"));
  ASSERT_EQ(page_widget_count, 4);
  focus(page_widgets[0]);
  sc.type("nn");  // a filled-in field is edited at its end
  sc.press(GUI_KEY_ESCAPE);
  focus(page_widgets[1]);
  sc.type("s3cret");
  sc.press(GUI_KEY_ESCAPE);
  EXPECT_NE(page().find("|******"), std::string::npos);
  press_button(page_widgets[2]);  // the box is checked
  EXPECT_NE(page().find("[x]"), std::string::npos);

  TcpPeer results{80};
  press_button(page_widgets[3]);
  const std::string body = "user=ann&pw=s3cret&keep=yes&go=Log+in";
  const std::string request = accept(results);
  EXPECT_PRED2(begins, request, "POST /dir/login HTTP/1.0\r\nHost: 10.0.0.1\r\n");
  EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n"),
            std::string::npos)
      << request;
  EXPECT_PRED2(ends, request, "\r\n\r\n" + body);
  answer(results, html_ok("<body>Welcome"));
  EXPECT_EQ(page(), "Welcome\n");

  press_button(browser_back_button);  // the form's page, laid out again from what was kept
  EXPECT_EQ(http_client.conn, nullptr);
  EXPECT_EQ(page_widget_count, 4);
  EXPECT_TRUE(status("Done."));
}

// Asking for a form's answer again would send the form again, or, as a GET
// of its action, bring another page to be joined to what was read: what
// was shown of the answer stays, and the browser says why nothing more comes.
TEST_F(Browser, AFormsAnswerIsNeverFetchedAgain) {
  const std::string body = "<body>" + numbered_lines(1, 40);
  const std::string head = with_length("HTTP/1.1 200 OK", body);
  const std::string kept = head.substr(0, head.size() - body.size() + 250);
  open();
  for (const bool closed_while_held : {true, false}) {
    const std::uint16_t port = closed_while_held ? 80 : 8080;
    TcpPeer form{port};
    go("10.0.0.1:" + std::to_string(port) + "/form");
    accept(form);
    answer(form, html_ok("<body><form method=POST action=find><input type=submit name=go value=Go></form>"));
    ASSERT_EQ(page_widget_count, 1);
    TcpPeer results{port};
    press_button(page_widgets[0]);
    ASSERT_PRED2(begins, accept(results), "POST /find HTTP/1.0\r\n");
    send(results, kept, 100);
    ASSERT_TRUE(status("Down shows more."));
    const std::string label = closed_while_held ? "closed while held" : "closed after Down";
    if (closed_while_held) {
      results.send(PEER_FIN | PEER_ACK);
      results.send(PEER_ACK);
      sc.settle();
      press_button(browser_down_button);
    } else {
      press_button(browser_down_button);
      results.send(PEER_FIN | PEER_ACK);
      results.send(PEER_ACK);
      sc.settle();
    }
    // What was kept is shown, its last word too; nothing is asked for.
    const std::string shown = screen_of(10, 25) + "lin\n";
    EXPECT_TRUE(status("Page cut short.")) << label;
    EXPECT_EQ(page(), shown) << label;
    EXPECT_EQ(http_client.conn, nullptr) << label;

    sc.press(GUI_KEY_PAGE_UP);
    EXPECT_TRUE(status("The form is not sent again.")) << label;
    EXPECT_EQ(page(), shown) << label;
    EXPECT_EQ(http_client.conn, nullptr) << label;
    press_button(browser_down_button);
    EXPECT_TRUE(status("The form is not sent again.")) << label;
    EXPECT_EQ(http_client.conn, nullptr) << label;
  }
}

TEST_F(Browser, AStopOvertakenByTheServersResetStillSaysStopped) {
  open();
  go("10.0.0.1/slow");
  accept(server);
  send(server, html_ok("<body>some text"));
  press_button(browser_stop_button);
  server.send(PEER_RST | PEER_ACK);  // before the connection's next report
  sc.settle();
  EXPECT_TRUE(status("Stopped."));
  EXPECT_EQ(page(), "some text\n");
}

TEST_F(Browser, WhatIsTypedWhileAPageLoadsStaysAndEnterOpensIt) {
  open();
  go("10.0.0.1/first");
  EXPECT_EQ(browser_window.focused, &browser_stop_button);  // while it connects
  // The user starts on the next address before the request goes out.
  focus(browser_address_entry);
  sc.press(GUI_KEY_ENTER);
  for (int i = 0; i < 5; ++i) sc.press(GUI_KEY_BACKSPACE);
  sc.type("next");
  accept(server);  // the request goes out: the entry is not written over
  EXPECT_EQ(entry(), padded("http://10.0.0.1/next", 32));
  // A page of links arrives and scrolls them off, the window's widgets
  // rebuilt each time: the entry keeps its text, cursor and editing.
  std::string links;
  for (int i = 1; i <= 25; ++i) links += "<a href=l" + std::to_string(i) + ">link " + std::to_string(i) + "</a><br>";
  send(server, html_ok("<body>" + links), 60);
  EXPECT_EQ(browser_window.focused, &browser_address_entry);
  EXPECT_EQ(browser_address_entry.state, GUI_TEXTENTRY_EDIT);
  sc.type("/page");
  EXPECT_EQ(entry(), padded("http://10.0.0.1/next/page", 32));
  TcpPeer second{80};
  sc.press(GUI_KEY_ENTER);  // Enter in the entry opens it
  EXPECT_EQ(browser_window.focused, &browser_stop_button);
  EXPECT_PRED2(begins, accept(second), "GET /next/page HTTP/1.0\r\n");
  // Stop while the server has not answered the SYN says so in the same pass.
  TcpPeer silent{8080};
  go("10.0.0.1:8080/never");
  sc.press(GUI_KEY_ENTER);  // the focus is on Stop
  EXPECT_TRUE(status("Stopped."));
}

TEST_F(Browser, AWindowBeingMovedKeepsMovingWhilePagesArriveAndRedirect) {
  open();
  go("10.0.0.1/old");
  accept(server);
  // The telnet client's window over the browser's, and its move begun.
  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  GuiWindow* const moving = gui_windows;
  ASSERT_NE(moving, &browser_window);
  for (int i = 0; i < 20 && moving->focused != &moving->title_button; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);
  ASSERT_EQ(gui_mode, GUI_MODE_MOVE);
  const std::uint8_t x = moving->x, browser_x = browser_window.x;
  // A redirect and its page arrive meanwhile: neither takes the window over.
  server.send_text("HTTP/1.1 302 Found\r\nLocation: /new\r\n\r\n");
  sc.settle();
  TcpPeer second{80};
  accept(second);
  answer(second, html_ok("<body>the new page"));
  EXPECT_STREQ(browser_status(), "Done.");  // behind the moving window
  sc.press({GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_ENTER});
  EXPECT_EQ(moving->x, x + 3);
  EXPECT_EQ(browser_window.x, browser_x);
  EXPECT_EQ(gui_windows, moving);  // still in front
}

TEST_F(Browser, WhereAPageIsCutIntoSegmentsChangesNoScreenOfIt) {
  // Text, links, references, centring, pre and a form, long enough for
  // several screens: each screen must be the same however the page arrives
  // and wherever reading paused in it.
  std::string body = "<body><h1 align=center>Title &amp; more</h1>";
  for (int i = 1; i <= 12; ++i) {
    body += "<p>Paragraph " + std::to_string(i) + " has <b>some</b> words, a <a href=\"/p" + std::to_string(i) +
            ".html\">link number " + std::to_string(i) + "</a> and &lt;text&gt; after it that wraps along.</p>";
    if (i % 4 == 0) body += "<pre>  pre  " + std::to_string(i) + "\n   kept   spaces</pre><center>mid " + std::to_string(i) + "</center>";
    if (i == 6)
      body += "<form action=/find><input type=hidden name=h value=x><input name=q size=10 value=v>"
              "<select name=c><option>one<option selected>two<option>three</select>"
              "<input type=submit name=s value=Go></form>";
    if (i % 3 == 0)
      body += "<a href=\"/a/very/long/address/number/" + std::to_string(i) + std::string(60, 'x') +
              "\">a link whose text runs over more than one line of the page area " + std::to_string(i) + "</a>";
  }
  const std::string answer_text = with_length("HTTP/1.1 200 OK", body);
  open();
  std::vector<std::string> first;
  std::uint16_t port = 9000;
  for (const std::size_t size : {std::size_t{300}, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    TcpPeer peer{++port};
    go("10.0.0.1:" + std::to_string(port) + "/long");
    accept(peer);
    std::vector<std::string> screens;
    const auto shown = [&] {
      std::string s = page();
      for (std::uint8_t i = 0; i < page_widget_count; ++i) {
        const GuiWidget& w = page_widgets[i];
        s += std::to_string(w.type) + "@" + std::to_string(w.x) + "," + std::to_string(w.y) +
             (w.type == GUI_HYPERLINK && w.url ? w.url : "") + ";";  // only a link has an address
      }
      return s;
    };
    for (std::size_t at = 0; at < answer_text.size(); at += size) {
      peer.send_text(answer_text.substr(at, size));
      sc.settle();
      for (int i = 0; i < 20 && status("Down shows more."); ++i) {
        screens.push_back(shown());
        press_button(browser_down_button);
      }
    }
    EXPECT_TRUE(status("Done.")) << size;
    screens.push_back(shown());
    if (first.empty()) {
      first = screens;
      EXPECT_GE(first.size(), 3u);
    } else {
      EXPECT_EQ(screens, first) << "in segments of " << size;
    }
  }
}

}  // namespace
