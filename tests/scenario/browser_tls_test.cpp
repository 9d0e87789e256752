// The web browser over https, with BearSSL's server engine in memory behind
// the in-memory TCP peer: a page shows only after a good handshake, each
// failed check and broken record says why and shows nothing, a long page is
// read in one pass with the rest of a record waiting in the engine, and
// redirects cross between http and https.
#include <bearssl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/browser/browser_parts.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/bytes.h"
#include "net/net.h"
#include "net/tls/tls.h"
#include "net/tls/tls_anchors.h"
#include "pc/dos.h"
#include "pc/entropy.h"
#include "peer/tcp_peer.h"
#include "scenario/browser_view.h"
#include "scenario/tls/tls_certs.h"
#include "scenario/tls/tls_server.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 1 June 2027, inside the test certificates' validity; 2026 is before it,
// 2040 after it.
constexpr std::int64_t k2027 = 20970LL * kSecondsPerDay;
constexpr std::int64_t k2026 = 20454LL * kSecondsPerDay;
constexpr std::int64_t k2040 = 25569LL * kSecondsPerDay;

constexpr std::uint8_t kTlsServerAddr[4] = {10, 0, 0, 1};

std::uint8_t entropy_next;
bool test_entropy(std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(entropy_next++ * 73 + 11);
  return true;
}


std::string numbered_lines(int first, int last) {
  std::string html;
  for (int i = first; i <= last; ++i) html += "line" + std::to_string(i) + "<br>";
  return html;
}
std::string screen_of(int first, int last) {
  std::string lines;
  for (int i = first; i <= last; ++i) lines += "line" + std::to_string(i) + "\n";
  return lines;
}
std::string with_length(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

class BrowserTls : public testing::Test {
 protected:
  BrowserTls() {
    std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr);
    pc_entropy_attach(test_entropy);
    pc_dos_set_clock(k2027, 0);
    tls_anchors_reset();
    tls_reset();
    tls_anchor_add(test_ca().anchor);
  }
  ~BrowserTls() override {
    pc_dos_set_clock(0, 0);
    tls_anchors_reset();
    tls_reset();
    pc_entropy_attach(nullptr);
  }

  void open() {
    sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});
    for (const char* name : {"secure.test", "other.test", "rsa.test", "a.wild.test", "a.b.wild.test"}) known_host(name);
  }
  void focus(const GuiWidget& widget) {
    for (int i = 0; i < 40 && browser_window.focused != &widget; ++i) sc.press(GUI_KEY_DOWN);
    ASSERT_EQ(browser_window.focused, &widget);
  }
  void go(const std::string& address) {
    focus(browser_address_entry);
    sc.press(GUI_KEY_ENTER);
    for (std::size_t i = std::string(browser_entry_text).size(); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
    sc.type(address.c_str());
    sc.press(GUI_KEY_ENTER);
  }
  void down() {
    focus(browser_down_button);
    sc.press(GUI_KEY_ENTER);
  }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(kLeft, kStatusRow, padded(text));
  }
  std::string entry() const {
    std::string text = sc.text(kLeft + 1, kEntryRow, 32);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string page() const {
    return browser_view_page(sc);
  }

  static void known_host(const char* name) {
    for (DnsEntry& e : dns_entries) {
      if (e.hostname[0] != '\0' && std::strcmp(e.hostname, name) != 0) continue;
      e.status = DNS_DONE;
      std::strcpy(e.hostname, name);
      std::copy(kTlsServerAddr, kTlsServerAddr + 4, e.addr);
      return;
    }
  }

  // Runs both sides until neither has more to say: the server's records go
  // in segments of at most NET_MSS bytes and never past the window the
  // browser announced while it holds the connection; the browser's segments
  // go into the server. `seg` is the browser's latest segment.
  PeerSegment pump(TcpPeer& peer, TlsServer& srv, PeerSegment seg) {
    PeerBytes waiting = left_;  // what the window held back last time goes first
    for (int i = 0; i < 400; ++i) {
      if (seg.sent) srv.take(seg.data);
      const PeerBytes more = srv.out();
      waiting.insert(waiting.end(), more.begin(), more.end());
      const NetConn* c = peer.conn();
      const bool held = c != nullptr && (c->pending & NET_PENDING_HELD) != 0;
      // While held, what the window the browser announced last still allows:
      // the stack drops what goes past its edge, which this peer never sends
      // again.
      const std::int32_t edge_room =
          c == nullptr ? 0 : static_cast<std::int32_t>(net_get32(c->rcv_edge) - net_get32(c->rcv_next));
      const std::size_t room = held ? static_cast<std::size_t>(edge_room > 0 ? edge_room : 0) : NET_MSS;
      if (!waiting.empty() && c != nullptr && room > 0) {
        const std::size_t n = std::min({waiting.size(), room, std::size_t{NET_MSS}});
        seg = peer.send(PEER_ACK, PeerBytes(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n)));
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
        sc.settle();
        continue;
      }
      if (seg.sent && !seg.data.empty() && c != nullptr) {
        seg = peer.send(PEER_ACK);  // acknowledges the browser's data
        sc.settle();
        continue;
      }
      break;
    }
    left_ = waiting;
    sc.settle();
    return seg;
  }
  // The TCP connection taken and the handshake run to the request.
  std::string handshake(TcpPeer& peer, TlsServer& srv) {
    left_.clear();  // a new connection: nothing of the last one's
    PeerSegment seg = peer.accept(NET_MSS);
    sc.settle();
    last_ = pump(peer, srv, seg);
    return srv.app();
  }
  // The server's response, then its close_notify and TCP's close when asked.
  void respond(TcpPeer& peer, TlsServer& srv, const std::string& text, bool close_notify = true, bool fin = true) {
    srv.write(text);
    if (close_notify) srv.close();
    last_ = pump(peer, srv, last_);
    if (fin && peer.conn() != nullptr && left_.empty()) {
      peer.send(PEER_FIN | PEER_ACK);
      if (peer.conn() != nullptr) peer.send(PEER_ACK);
      sc.settle();
    }
  }

  Scenario sc;
  PeerSegment last_;
  PeerBytes left_;  // records the window held back
};

TEST_F(BrowserTls, APageOverHttpsShowsAfterTheHandshakeWithEitherKindOfCertificate) {
  const struct {
    const char* address;
    const unsigned char* cert;
    std::size_t cert_len;
    TlsServer::Key key;
    const char* host;
  } cases[] = {
      {"https://secure.test/", kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec, "secure.test"},
      {"https://rsa.test/a?b", kTls_rsa, sizeof kTls_rsa, TlsServer::Key::Rsa, "rsa.test"},
      {"https://a.wild.test/", kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec, "a.wild.test"},
  };
  open();
  for (const auto& c : cases) {
    auto srv = std::make_unique<TlsServer>(c.cert, c.cert_len, c.key);
    TcpPeer peer{443};
    go(c.address);
    const std::string request = handshake(peer, *srv);
    EXPECT_EQ(br_ssl_engine_get_version(srv->eng()), BR_TLS12) << c.address;
    EXPECT_STREQ(br_ssl_engine_get_server_name(srv->eng()), c.host) << c.address;  // SNI
    EXPECT_NE(request.find("\r\nHost: " + std::string(c.host) + "\r\n"), std::string::npos) << request;
    EXPECT_TRUE(request.rfind("GET /", 0) == 0) << request;
    respond(peer, *srv, with_length("<body>Secure words</body>"));
    EXPECT_EQ(page(), "Secure words\n") << c.address;
    EXPECT_TRUE(status("Done.")) << c.address;
    EXPECT_EQ(entry(), c.address);
  }
}

TEST_F(BrowserTls, EveryFailedCheckSaysWhyAndShowsNoPage) {
  const struct {
    const char* address;
    const unsigned char* cert;
    std::size_t cert_len;
    std::int64_t clock;
    const char* status;
  } cases[] = {
      {"https://other.test/", kTls_ec, sizeof kTls_ec, k2027, "Name does not match the certificate"},
      {"https://a.b.wild.test/", kTls_ec, sizeof kTls_ec, k2027, "Name does not match the certificate"},
      {"https://secure.test/", kTls_ec, sizeof kTls_ec, k2040, "Certificate expired"},
      {"https://secure.test/", kTls_ec, sizeof kTls_ec, k2026, "Certificate not yet valid (clock?)"},
      {"https://secure.test/", kTls_ec_other, sizeof kTls_ec_other, k2027, "Certificate not trusted"},
  };
  open();
  for (const auto& c : cases) {
    pc_dos_set_clock(c.clock, 0);
    auto srv = std::make_unique<TlsServer>(c.cert, c.cert_len, TlsServer::Key::Ec);
    TcpPeer peer{443};
    go(c.address);
    const std::string request = handshake(peer, *srv);
    EXPECT_EQ(request, "") << c.address;  // nothing was asked of a server that failed its check
    EXPECT_TRUE(status(c.status)) << c.address;
    EXPECT_EQ(page(), "") << c.address;
    EXPECT_EQ(peer.conn(), nullptr) << c.address;  // the connection is gone
  }
}

// A server that refuses the handshake with an alert: one that speaks only
// TLS 1.3 answers protocol_version (70).
TEST_F(BrowserTls, AServersAlertIsNamed) {
  const struct {
    std::uint8_t alert;
    const char* status;
  } cases[] = {
      {70, "Server needs a newer TLS"},
      {40, "TLS handshake failed (alert 40)"},
  };
  open();
  for (const auto& c : cases) {
    TcpPeer peer{443};
    go("https://secure.test/");
    PeerSegment hello = peer.accept(NET_MSS);
    ASSERT_TRUE(hello.sent);
    ASSERT_FALSE(hello.data.empty());
    EXPECT_EQ(hello.data[0], 22);  // a handshake record: the ClientHello
    peer.send(PEER_ACK, PeerBytes{21, 3, 3, 0, 2, 2, c.alert});
    sc.settle();
    EXPECT_TRUE(status(c.status)) << int{c.alert};
    EXPECT_EQ(page(), "");
  }
}

TEST_F(BrowserTls, ABrokenRecordOrAnUnannouncedCloseIsNoWholePage) {
  open();
  {
    // A record that fails its check: the byte changed is the response's.
    auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
    TcpPeer peer{443};
    go("https://secure.test/");
    handshake(peer, *srv);
    srv->write(with_length("<body>Never shown</body>"));
    PeerBytes record = srv->out();
    ASSERT_GT(record.size(), 20u);
    record[record.size() - 20] ^= 0x40;
    peer.send(PEER_ACK, record);
    sc.settle();
    EXPECT_TRUE(status("Secure connection broken"));
    EXPECT_EQ(page(), "");
  }
  for (const bool close_notify : {false, true}) {
    // A page that ends with the connection is whole only with the server's
    // close_notify: a bare TCP close may be anyone's.
    auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
    TcpPeer peer{443};
    go("https://secure.test/");
    handshake(peer, *srv);
    respond(peer, *srv, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<body>To the close", close_notify);
    EXPECT_TRUE(status(close_notify ? "Done." : "Page cut short.")) << close_notify;
  }
  {
    // The close mid-record: what came before it is kept, the rest is not.
    auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
    TcpPeer peer{443};
    go("https://secure.test/");
    handshake(peer, *srv);
    srv->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 500\r\n\r\n<body>" +
               numbered_lines(1, 3));
    PeerBytes records = srv->out();
    srv->write("never whole");
    const PeerBytes second = srv->out();
    records.insert(records.end(), second.begin(), second.end());
    peer.send(PEER_ACK, PeerBytes(records.begin(), records.end() - 5));
    peer.send(PEER_FIN | PEER_ACK);
    if (peer.conn() != nullptr) peer.send(PEER_ACK);
    sc.settle();
    EXPECT_TRUE(status("Page cut short."));
    EXPECT_EQ(page(), screen_of(1, 3));
  }
}

// The whole page comes in one record: what the screen cannot show waits in
// the engine, the server held back by the closed window, and Down shows
// the next screen from it without a word to the server.
TEST_F(BrowserTls, ALongPageInOneRecordIsReadInOnePass) {
  open();
  auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  TcpPeer peer{443};
  go("https://secure.test/long");
  handshake(peer, *srv);
  const std::string body = "<body>" + numbered_lines(1, 60);
  srv->write(with_length(body));
  last_ = pump(peer, *srv, last_);
  EXPECT_TRUE(status("Down shows more."));
  EXPECT_EQ(page(), screen_of(1, 17));
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_NE(peer.conn()->pending & NET_PENDING_HELD, 0);
  for (const int first : {18, 35, 44}) {  // the last screen ends with the page
    down();
    last_ = pump(peer, *srv, last_);  // what the window held back, if anything
    EXPECT_EQ(page(), screen_of(first, first + 16)) << first;
  }
  EXPECT_TRUE(status("Done."));
}

TEST_F(BrowserTls, RedirectsGoFromHttpToHttpsAndBack) {
  open();
  TcpPeer plain{80};
  go("http://secure.test/");
  PeerSegment seg = plain.accept(NET_MSS);
  sc.settle();
  plain.send_text("HTTP/1.1 301 Moved\r\nLocation: https://secure.test/safe\r\n\r\n");
  sc.settle();
  auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  TcpPeer secure{443};
  const std::string request = handshake(secure, *srv);
  EXPECT_TRUE(request.rfind("GET /safe HTTP/1.0\r\n", 0) == 0) << request;
  respond(secure, *srv, "HTTP/1.1 302 Found\r\nLocation: http://secure.test/plain\r\nContent-Length: 0\r\n\r\n");
  TcpPeer back{80};
  seg = back.accept(NET_MSS);
  EXPECT_TRUE(seg.text().rfind("GET /plain HTTP/1.0\r\n", 0) == 0) << seg.text();
  back.send_text("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<body>Plain again</body>");
  back.send(PEER_FIN | PEER_ACK);
  sc.settle();
  EXPECT_EQ(page(), "Plain again\n");
  EXPECT_EQ(entry(), "http://secure.test/plain");
}

// The second connection to a host resumes the session of the first: no
// certificate is sent, and each handshake's random is new.
TEST_F(BrowserTls, ASecondConnectionResumesTheSession) {
  open();
  auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  std::vector<std::vector<unsigned char>> randoms;
  for (int round = 0; round < 2; ++round) {
    srv->reset();
    TcpPeer peer{443};
    go("https://secure.test/" + std::to_string(round));
    handshake(peer, *srv);
    randoms.emplace_back(srv->eng()->client_random, srv->eng()->client_random + 32);
    EXPECT_EQ(tls_resumed(), round == 1) << round;
    respond(peer, *srv, with_length("<body>Round " + std::to_string(round) + "</body>"));
    EXPECT_TRUE(status("Done.")) << round;
  }
  EXPECT_NE(randoms[0], randoms[1]);
}

// A server that gave up on the paused reader: Down shows what the engine
// kept, then the rest is asked for with a Range over a new connection that
// resumes the session.
TEST_F(BrowserTls, TheRestAfterALostConnectionComesOverAResumedSession) {
  open();
  auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  const std::string body = "<body>" + numbered_lines(1, 40);
  {
    TcpPeer first{443};
    go("https://secure.test/long");
    handshake(first, *srv);
    const std::string whole = with_length(body);
    const std::size_t head = whole.size() - body.size();
    srv->write(whole.substr(0, head + 250));  // a part, then the server's time-out
    srv->close();
    last_ = pump(first, *srv, last_);
    EXPECT_TRUE(status("Down shows more."));
    first.send(PEER_FIN | PEER_ACK);
    if (first.conn() != nullptr) first.send(PEER_ACK);
    sc.settle();
  }
  srv->reset();
  TcpPeer second{443};
  down();
  EXPECT_TRUE(status("Asking for the rest of the page..."));
  const std::string request = handshake(second, *srv);
  EXPECT_TRUE(tls_resumed());
  EXPECT_NE(request.find("\r\nRange: bytes=250-\r\n"), std::string::npos) << request;
  const std::string rest = body.substr(250);
  respond(second, *srv,
          "HTTP/1.1 206 Partial Content\r\nContent-Type: text/html\r\nContent-Range: bytes 250-" +
              std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
              "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest);
  EXPECT_EQ(page(), screen_of(18, 34));
  down();
  EXPECT_EQ(page(), screen_of(24, 40));
  EXPECT_TRUE(status("Done."));
}

// Records of 1 KB are asked for. A server that grants them and still sends
// a larger one is asked again, unseen by the reader, on a connection that
// takes its records whole.
TEST_F(BrowserTls, SmallRecordsAreAskedForAndAServerThatSendsLargerOnesIsAskedAgain) {
  open();
  auto srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  {
    TcpPeer first{443};
    go("https://secure.test/big");
    handshake(first, *srv);
    EXPECT_EQ(srv->eng()->peer_log_max_frag_len, 10);  // granted
    srv->eng()->max_frag_len = 16384;                  // and forgotten from the next record on
    const std::string answer = with_length("<body>" + numbered_lines(1, 3) + std::string(3000, ' ') + "</body>");
    srv->write(answer.substr(0, 1));  // in a record of the old size
    last_ = pump(first, *srv, last_);
    srv->write(answer.substr(1));
    last_ = pump(first, *srv, last_);
    EXPECT_TRUE(status("Request sent..."));  // nothing said of it: the page is asked for again
  }
  srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
  TcpPeer second{443};
  const std::string request = handshake(second, *srv);
  EXPECT_EQ(srv->eng()->peer_log_max_frag_len, 0);  // no request this time
  EXPECT_TRUE(request.rfind("GET /big HTTP/1.0\r\n", 0) == 0) << request;
  srv->eng()->max_frag_len = 16384;
  respond(second, *srv, with_length("<body>" + numbered_lines(1, 3) + std::string(3000, ' ') + "</body>"));
  EXPECT_EQ(page(), screen_of(1, 3));
  EXPECT_TRUE(status("Done."));
}

// A server that ignores the request for small records from its ServerHello
// on, its first flight in one record larger than the small buffer: the page
// is asked for again, unseen, on a connection that takes whole records, and
// read to its end in one pass. The page is a little over one record: the
// second record, the close_notify and TCP's close all arrive while the
// reader holds the first, whose plaintext still waits in the engine.
TEST_F(BrowserTls, AServerThatIgnoresTheRequestForSmallRecordsHasItsPageReadWhole) {
  open();
  int lines = 1400;
  while (with_length("<body>" + numbered_lines(1, lines)).size() < 16384 + 300) ++lines;
  const std::string answer = with_length("<body>" + numbered_lines(1, lines));
  {
    auto srv = std::make_unique<TlsServer>(kTls_rsa, sizeof kTls_rsa, TlsServer::Key::Rsa, true);
    srv->ignore_small_records();
    TcpPeer first{443};
    go("https://rsa.test/whole");
    const std::string request = handshake(first, *srv);
    EXPECT_EQ(srv->eng()->peer_log_max_frag_len, 0);  // not granted
    EXPECT_TRUE(request.rfind("GET /whole HTTP/1.0\r\n", 0) == 0) << request;
    srv->write(answer);
    last_ = pump(first, *srv, last_);
    EXPECT_TRUE(status("Request sent..."));  // nothing said of it: the page is asked for again
  }
  auto srv = std::make_unique<TlsServer>(kTls_rsa, sizeof kTls_rsa, TlsServer::Key::Rsa, true);
  srv->ignore_small_records();
  TcpPeer second{443};
  const std::string request = handshake(second, *srv);
  EXPECT_TRUE(request.rfind("GET /whole HTTP/1.0\r\n", 0) == 0) << request;
  respond(second, *srv, answer);
  EXPECT_TRUE(left_.empty());  // everything, the close too, came while the reader held
  EXPECT_EQ(page(), screen_of(1, 17));
  // Every screen a run of the numbered lines that goes on from the last:
  // none lost, none out of order, to the end.
  int seen = 17;
  for (int presses = 0; presses < 200 && seen < lines; ++presses) {
    down();
    last_ = pump(second, *srv, last_);
    const std::string shown = page();
    const int first = std::atoi(shown.c_str() + 4);
    ASSERT_TRUE(first >= 1 && first <= seen + 1) << shown;
    const int last = first + 16 < lines ? first + 16 : lines;
    ASSERT_EQ(shown, screen_of(first, last)) << "after line " << seen << ": " << sc.text(kLeft, kStatusRow, 36);
    ASSERT_GT(last, seen) << shown;
    seen = last;
  }
  EXPECT_EQ(seen, lines);
  EXPECT_TRUE(status("Done."));
  EXPECT_EQ(tls_failure(), TLS_FAIL_NONE);
}

}  // namespace

namespace {

// Another program (the mail's, say) holds the one secure connection: the
// browser says so and leaves it be, and makes no connection of its own.
TEST_F(BrowserTls, APageAskedForWhileAnotherProgramHoldsTheSecureConnectionWaits) {
  open();
  TcpPeer peer{443};
  const ProcessId browser = kern_current;
  kern_current = 0xEE;  // a program of its own
  NetConn* held = net_connect(kTlsServerAddr, 443);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(tls_open(held, "secure.test", [](void*) {}, nullptr));
  kern_current = browser;
  const auto in_use = [] {
    int n = 0;
    for (const NetConn& c : net_conns) n += c.tcp_state != NET_CLOSED;
    return n;
  };
  const int opens = in_use();
  go("https://secure.test/");
  EXPECT_TRUE(status("Secure connection in use; try again"));
  EXPECT_EQ(in_use(), opens) << "no connection of the browser's";
  kern_current = 0xEE;
  EXPECT_FALSE(tls_busy_elsewhere()) << "still the other program's";
  tls_forget();
  held->tcp_state = NET_CLOSED;
  kern_current = browser;
}

}  // namespace
