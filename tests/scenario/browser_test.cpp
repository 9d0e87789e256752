// The web browser as a user sees it, with an HTTP server in memory at the
// stack's level: what the request looks like and in which segments it goes,
// how responses in pieces are shown, and what Back, Down, Stop, Go, links and
// redirects do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http.h"
#include "apps/browser/page.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "tcp_peer.h"

namespace {

// The window's interior starts at column 1, row 2: the address entry is on
// row 3, the page area rows 5 to 21, the status line row 23.
constexpr int kLeft = 1;
constexpr int kEntryRow = 3;
constexpr int kPageRow = 5;
constexpr int kStatusRow = 23;

std::string padded(const std::string& text, std::size_t width = BROWSER_COLUMNS) {
  return text + std::string(width - text.size(), ' ');
}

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

  // The address typed into the entry (whatever it held is erased first), then
  // Go: Up from the entry.
  void go(const std::string& address) {
    focus(browser_address_entry);
    sc.press(GUI_KEY_ENTER);  // edit
    for (std::size_t i = std::string(browser_entry_text).size(); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
    sc.type(address.c_str());
    sc.press({GUI_KEY_ENTER, GUI_KEY_UP, GUI_KEY_ENTER});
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
    std::string all;
    for (int row = 0; row < PAGE_ROWS; ++row) {
      std::string line = sc.text(kLeft, kPageRow + row, PAGE_COLUMNS);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      all += line + "\n";
    }
    while (!all.empty() && all.front() == '\n') all.erase(0, 1);
    while (all.size() > 1 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n') all.pop_back();
    return all;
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

std::string numbered_lines(int first, int last) {
  std::string html;
  for (int i = first; i <= last; ++i) html += "line" + std::to_string(i) + "<br>";
  return html;
}

TEST_F(Browser, GoFetchesAPageShowsItAndSaysDone) {
  open();
  EXPECT_TRUE(sc.shows(0, 1, "+[WWW]"));
  go("10.0.0.1/dir/index.html");
  EXPECT_TRUE(status("Connecting..."));
  EXPECT_EQ(entry(), padded("http://10.0.0.1/dir/index.html", 32));

  const std::string request = accept(server);
  EXPECT_EQ(request,
            "GET /dir/index.html HTTP/1.0\r\nHost: 10.0.0.1\r\nConnection: close\r\n"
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
            "GET /dir/index.html HTTP/1.0\r\nHost: 10.0.0.1\r\nConnection: close\r\n"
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
  EXPECT_EQ(request, "GET " + path + " HTTP/1.0\r\nHost: 10.0.0.1\r\nConnection: close\r\n"
                     "User-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n");
  sc.settle();
  answer(server, html_ok("<body>Arrived."));
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(page(), "Arrived.\n");
}

TEST_F(Browser, AServerSilentForAHundredPollsTimesOut) {
  open();
  go("10.0.0.1/slow");
  accept(server);
  server.send_text("HTTP/1.0 200 OK\r\n\r\n<body>first words ");
  sc.settle();
  PeerSegment seg;
  for (int i = 0; i < 99; ++i) {
    seg = server.tick();
    ASSERT_FALSE(seg.flags & PEER_RST) << "poll " << i + 1;
  }
  EXPECT_FALSE(status("Connection timed out"));
  seg = server.tick();  // the hundredth
  EXPECT_TRUE(seg.flags & PEER_RST);
  sc.settle();
  EXPECT_TRUE(status("Connection timed out"));
  EXPECT_EQ(server.conn(), nullptr);
  EXPECT_EQ(page(), "first words\n");  // what came is kept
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
      TcpPeer reload{80};
      press_button(browser_down_button);  // the current address is still the page's
      EXPECT_PRED2(begins, accept(reload), "GET /p1 HTTP");
      answer(reload, html_ok("<body>page 1"));
    }
  }
  for (const int expected : {4, 3, 2, 1, 4}) {
    TcpPeer peer{80};
    press_button(browser_back_button);
    EXPECT_PRED2(begins, accept(peer), "GET /p" + std::to_string(expected) + " HTTP");
    answer(peer, html_ok("<body>page " + std::to_string(expected)));
    EXPECT_EQ(entry(), padded("http://10.0.0.1/p" + std::to_string(expected), 32));
  }
}

TEST_F(Browser, ALongPageWaitsForItsReaderAndDownGoesOnBelowIt) {
  open();
  go("10.0.0.1/long");
  accept(server);
  const PeerSegment seg = send(server, html_ok("<body>" + numbered_lines(1, 30)));
  EXPECT_TRUE(status("Down shows more."));
  EXPECT_TRUE(seg.flags & PEER_RST);  // the transfer stopped as Stop would
  std::string first_screen;
  for (int i = 1; i <= PAGE_ROWS; ++i) first_screen += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(page(), first_screen);

  // Down asks again and shows what follows the lines already shown.
  TcpPeer again{80};
  press_button(browser_down_button);
  EXPECT_PRED2(begins, accept(again), "GET /long HTTP");
  answer(again, html_ok("<body>" + numbered_lines(1, 30)));
  EXPECT_TRUE(status("Done."));
  std::string second_screen;
  for (int i = 14; i <= 30; ++i) second_screen += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(page(), second_screen);
}

TEST_F(Browser, DownAfterAStopContinuesWhereTheTransferStopped) {
  open();
  go("10.0.0.1/slow");
  accept(server);
  send(server, html_ok("<body>" + numbered_lines(1, 3) + "half a li"));
  press_button(browser_stop_button);
  EXPECT_FALSE(status("Stopped."));       // at the connection's next report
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
  EXPECT_PRED2(begins, accept(second), "GET /new HTTP/1.0\r\nHost: other.example\r\nConne");
  EXPECT_EQ(entry(), padded("http://other.example/new", 32));

  // To an explicit port, relative to the page: the port goes into the Host header.
  second.send_text("HTTP/1.1 302\r\nLocation: //other.example:8080/p?x=1#frag\r\n\r\n");
  sc.settle();
  TcpPeer third{8080};
  EXPECT_PRED2(begins, accept(third), "GET /p?x=1 HTTP/1.0\r\nHost: other.example:8080\r\nCon");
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
  EXPECT_PRED2(begins, accept(fourth), "GET /q HTTP/1.0\r\nHost: other.example:8080\r\nConn");
  EXPECT_EQ(entry(), padded("http://other.example:8080/q", 32));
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
      {"https://10.0.0.1/", "Only http:// pages can be opened."},
      {"mailto:someone@example.org", "Only http:// pages can be opened."},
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
  focus(field);
  sc.type("fish & chips");
  sc.press(GUI_KEY_ENTER);
  TcpPeer results{80};
  press_button(button);
  EXPECT_PRED2(begins, accept(results), "GET /dir/find?lang=en&q=fish+%26+chips&s=Search HTTP/1.0\r\n");  // in document order
  EXPECT_EQ(entry(), "http://10.0.0.1/dir/find?lang=en");  // the entry shows its first 32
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

}  // namespace
