// The web browser as a user sees it, with an HTTP server in memory at the
// stack's level: what the request looks like and in which segments it goes,
// how responses in pieces are shown, and what Back, Down, Stop, Go, links and
// redirects do.
#include <gtest/gtest.h>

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

  // The address typed into the entry (whatever it held is erased first), then
  // Go: Up from the entry. The focus ends on Go.
  void go(const std::string& address) {
    if (browser_window.focused != &browser_address_entry) sc.press(GUI_KEY_DOWN);  // from Go
    sc.press(GUI_KEY_ENTER);                                                      // edit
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

  // A response in one segment and the server's close.
  void answer(TcpPeer& peer, const std::string& text) {
    peer.send_text(text);
    peer.send(PEER_FIN | PEER_ACK);
    sc.settle();
  }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(kLeft, kStatusRow, padded(text));
  }
  testing::AssertionResult page_row(int row, const std::string& text) const {
    return sc.shows(kLeft, kPageRow + row, padded(text));
  }
  std::string entry() const { return sc.text(kLeft + 1, kEntryRow, 32); }

  Scenario sc;
  TcpPeer server{80};
};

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

}  // namespace
