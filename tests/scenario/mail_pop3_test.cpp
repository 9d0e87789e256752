// Check mail and reading as a user sees them, against POP3 servers played
// in memory at the stack's level: one on 110 that refuses STLS (the password
// never goes out), and one on 995 behind BearSSL's server engine that lists
// two messages and sends a long one, which is read a screen at a time with
// the server held back between screens.
#include <bearssl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "apps/browser/browser_parts.h"
#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "net/tls/tls.h"
#include "net/tls/tls_anchors.h"
#include "pc/dos.h"
#include "pc/entropy.h"
#include "peer/tcp_peer.h"
#include "scenario/tls/tls_certs.h"

namespace {

constexpr std::int64_t k2027 = 20970LL * 86400;  // inside the test certificates' validity
constexpr std::uint8_t kServerAddr[4] = {10, 0, 0, 1};
// The message rows' labels from column 5 of rows 3 to 8; the reading view's
// text from column 3 of rows 13 to 21; the status line at column 2 of row 23.
constexpr int kRowsRow = 3, kAreaRow = 13, kStatusRow = 23;

std::uint8_t entropy_next;
bool test_entropy(std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(entropy_next++ * 73 + 11);
  return true;
}

struct Anchor {
  br_x509_decoder_context decoder;
  std::string dn;
  br_x509_trust_anchor anchor;
};
void take_dn(void* ctx, const void* buf, std::size_t len) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(buf), len);
}
Anchor& test_ca() {
  static Anchor ca = [] {
    Anchor a{};
    br_x509_decoder_init(&a.decoder, take_dn, &a.dn);
    br_x509_decoder_push(&a.decoder, kTls_ca, sizeof kTls_ca);
    a.anchor.flags = BR_X509_TA_CA;
    a.anchor.pkey = *br_x509_decoder_get_pkey(&a.decoder);
    return a;
  }();
  ca.anchor.dn = {reinterpret_cast<unsigned char*>(ca.dn.data()), ca.dn.size()};
  return ca;
}

// BearSSL's server for secure.test, records in and out as bytes.
class TlsServer {
 public:
  TlsServer() {
    chain_.data = const_cast<unsigned char*>(kTls_ec);
    chain_.data_len = sizeof kTls_ec;
    br_skey_decoder_init(&skey_);
    br_skey_decoder_push(&skey_, kTls_ec_key, sizeof kTls_ec_key);
    br_ssl_server_init_full_ec(&sc_, &chain_, 1, BR_KEYTYPE_EC, br_skey_decoder_get_ec(&skey_));
    br_ssl_engine_set_buffer(&sc_.eng, buf_, sizeof buf_, 1);
    br_ssl_server_reset(&sc_);
  }
  br_ssl_engine_context* eng() { return &sc_.eng; }
  void take(const PeerBytes& bytes) {
    std::size_t at = 0, room = 0;
    for (unsigned char* in; at < bytes.size() && (in = br_ssl_engine_recvrec_buf(eng(), &room)) != nullptr;) {
      const std::size_t n = std::min(room, bytes.size() - at);
      std::memcpy(in, bytes.data() + at, n);
      br_ssl_engine_recvrec_ack(eng(), n);
      at += n;
    }
  }
  bool idle() const { return pending_.empty(); }
  std::string app() {
    std::string text;
    std::size_t len = 0;
    for (unsigned char* buf; (buf = br_ssl_engine_recvapp_buf(eng(), &len)) != nullptr;) {
      text.append(reinterpret_cast<char*>(buf), len);
      br_ssl_engine_recvapp_ack(eng(), len);
    }
    return text;
  }
  // Text to send: into the engine as far as it takes it now, the rest at
  // the next out().
  void write(const std::string& text) {
    pending_ += text;
    push();
  }
  PeerBytes out() {
    PeerBytes all;
    for (int i = 0; i < 100; ++i) {
      push();
      std::size_t len = 0;
      unsigned char* rec = br_ssl_engine_sendrec_buf(eng(), &len);
      if (rec == nullptr) break;
      all.insert(all.end(), rec, rec + len);
      br_ssl_engine_sendrec_ack(eng(), len);
    }
    return all;
  }

 private:
  void push() {
    std::size_t room = 0;
    while (!pending_.empty()) {
      unsigned char* buf = br_ssl_engine_sendapp_buf(eng(), &room);
      if (buf == nullptr) return;
      const std::size_t n = std::min(room, pending_.size());
      std::memcpy(buf, pending_.data(), n);
      br_ssl_engine_sendapp_ack(eng(), n);
      pending_.erase(0, n);
      br_ssl_engine_flush(eng(), 0);
    }
  }
  std::string pending_;
  br_ssl_server_context sc_{};
  br_x509_certificate chain_{};
  br_skey_decoder_context skey_{};
  unsigned char buf_[BR_SSL_BUFSIZE_BIDI]{};
};

std::string numbered(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

// Lines as the text area shows them, a row each.
std::string shown_rows(int first, int last) {
  std::string rows;
  for (int i = first; i <= last; ++i) rows += "Line " + std::to_string(i) + "\n";
  return rows;
}

class MailPop3 : public testing::Test {
 protected:
  MailPop3() {
    std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr);
    pc_entropy_attach(test_entropy);
    pc_dos_set_clock(k2027, 0);
    tls_anchors_reset();
    tls_reset();
    tls_anchor_add(test_ca().anchor);
    // The TLS layer keeps its one session in statics no start-up sets: a
    // session an earlier scenario left open went with that machine.
    tls_forget();
    for (DnsEntry& e : dns_entries) {
      if (e.hostname[0] != '\0') continue;
      e.status = DNS_DONE;
      std::strcpy(e.hostname, "secure.test");
      std::copy(kServerAddr, kServerAddr + 4, e.addr);
      break;
    }
  }
  ~MailPop3() override {
    pc_dos_set_clock(0, 0);
    tls_anchors_reset();
    tls_reset();
    pc_entropy_attach(nullptr);
  }

  // "E-mail" from the Programs menu; the setup's incoming server, user name
  // and password, Ok; then the focus back from To to Check mail.
  void open(const char* incoming) {
    sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_ENTER});
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN});
    for (const char* text : {incoming, "ann", "secret"}) {
      sc.type(text);
      sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
    }
    sc.press(GUI_KEY_ENTER);
    ASSERT_EQ(gui_windows, &mail_window);
    for (int i = 0; i < 8; ++i) sc.press(GUI_KEY_UP);
  }
  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(2, kStatusRow, text + std::string(MAIL_STATUS_WIDTH - text.size(), ' '));
  }
  std::string shown(int row, int x, int w) const {
    std::string text = sc.text(x, row, w);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string area() const {
    std::string text;
    for (int r = 0; r < MAIL_TEXT_ROWS; ++r) text += shown(kAreaRow + r, 3, MAIL_TEXT_COLUMNS) + "\n";
    return text;
  }

  // Both sides run until neither has more to say; the server's records go in
  // segments, never past the right edge of the window the client announced
  // (this peer does not send again what the client would cut off).
  static std::size_t room(const NetConn* c) {
    auto get32 = [](const std::uint8_t* b) {
      return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
             static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    };
    const auto open = static_cast<std::int32_t>(get32(c->rcv_edge) - get32(c->rcv_next));
    return open > 0 ? std::min<std::size_t>(static_cast<std::size_t>(open), NET_MSS) : 0;
  }
  void pump() {
    for (int i = 0; i < 400; ++i) {
      if (seg_.sent) srv_->take(seg_.data);
      const PeerBytes more = srv_->out();
      waiting_.insert(waiting_.end(), more.begin(), more.end());
      const NetConn* c = peer_->conn();
      if (!waiting_.empty() && c != nullptr && room(c) > 0) {
        const std::size_t n = std::min(waiting_.size(), room(c));
        seg_ = peer_->send(PEER_ACK, PeerBytes(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n)));
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
      } else if (seg_.sent && !seg_.data.empty() && c != nullptr) {
        seg_ = peer_->send(PEER_ACK);
      } else {
        seg_ = peer_->tick();  // a poll: what the client offers at its next report
        if (!seg_.sent || seg_.data.empty()) break;
      }
      sc.settle();
    }
    sc.settle();
  }
  // A new secure connection on `port`, its handshake done.
  void handshake(std::uint16_t port) {
    srv_ = std::make_unique<TlsServer>();
    peer_ = std::make_unique<TcpPeer>(port);
    waiting_.clear();
    seg_ = peer_->accept(NET_MSS);
    sc.settle();
    pump();
  }
  // ... on 995, to the greeting's answer.
  std::string connect() {
    handshake(995);
    return say("+OK ready\r\n");
  }
  // The server's words; what the client answered.
  std::string say(const std::string& text) {
    srv_->write(text);
    pump();
    return srv_->app();
  }
  // The server's side of a dialogue that is over: its QUIT answered and
  // TCP's close, after which the client's record waits out TIME_WAIT.
  void bye() {
    say("+OK bye\r\n");
    peer_->send(PEER_FIN | PEER_ACK);
    sc.settle();
  }
  // Check mail from its button, two messages listed.
  void list_two() {
    sc.press(GUI_KEY_ENTER);
    login();
    ASSERT_EQ(say("+OK logged in\r\n"), "STAT\r\n");
    ASSERT_EQ(say("+OK 2 4000\r\n"), "TOP 2 0\r\n");
    ASSERT_EQ(say("+OK\r\nFrom: =?utf-8?q?J=C3=BCrgen?= <j@example.de>\r\nSubject: Long\r\n one\r\n\r\n.\r\n"),
              "UIDL 2\r\n");
    ASSERT_EQ(say("+OK 2 uid-long\r\n"), "TOP 1 0\r\n");
    ASSERT_EQ(say("+OK\r\nFrom: ann@example.org\r\nSubject: Short\r\n\r\n.\r\n"), "UIDL 1\r\n");
    ASSERT_EQ(say("+OK 1 uid-short\r\n"), "QUIT\r\n");
    bye();
  }
  void login() {
    ASSERT_EQ(connect(), "USER ann\r\n");
    ASSERT_EQ(say("+OK\r\n"), "PASS secret\r\n");
  }

  Scenario sc;
  std::unique_ptr<TlsServer> srv_;
  std::unique_ptr<TcpPeer> peer_;
  PeerSegment seg_;
  PeerBytes waiting_;
};

TEST_F(MailPop3, AServerWithoutStlsNeverSeesTheUserNameOrThePassword) {
  open("secure.test");  // port 110: STLS first
  TcpPeer peer{110};
  sc.press(GUI_KEY_ENTER);  // Check mail
  EXPECT_TRUE(status("Checking mail..."));
  ASSERT_TRUE(peer.accept(NET_MSS).sent);
  sc.settle();
  std::string said = peer.send_text("+OK plain\r\n").text();
  for (int i = 0; i < 4 && said.find("STLS") == std::string::npos; ++i) said += peer.tick().text();
  EXPECT_EQ(said, "STLS\r\n");
  std::string after = peer.send_text("-ERR no TLS here\r\n").text();
  for (int i = 0; i < 4 && after.find("QUIT") == std::string::npos; ++i) after += peer.tick().text();
  EXPECT_EQ(after, "QUIT\r\n");
  peer.send_text("+OK bye\r\n");
  sc.settle();
  EXPECT_TRUE(status("Server has no TLS; password not sent"));
}

TEST_F(MailPop3, CheckMailListsTheNewestFirstAndReadsALongMessageAScreenAtATime) {
  open("secure.test:995");
  list_two();
  EXPECT_TRUE(status("Mailbox has 2 messages"));
  // The sender's display name, decoded into code page 437 (ü is 0x81), and
  // a sender's first 14 characters before the subject.
  EXPECT_EQ(shown(kRowsRow, 5, 33), "J?rgen         Long one");
  EXPECT_EQ(sc.ch(6, kRowsRow), 0x81);
  EXPECT_EQ(shown(kRowsRow + 1, 5, 33), "ann@example.or Short");
  EXPECT_EQ(shown(kRowsRow + 2, 5, 33), "");

  // Row 0's button: the newest message, read over a connection of its own.
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(shown(10, 2, 38), "From: J?rgen");
  login();
  ASSERT_EQ(say("+OK\r\n"), "UIDL 2\r\n");  // still the message listed?
  ASSERT_EQ(say("+OK 2 uid-long\r\n"), "RETR 2\r\n");
  // More than the window and the TLS layer's buffers take (its engine may
  // hold a record of 16 KB): the rest waits at the server.
  const std::string head = "+OK\r\nFrom: j@example.de\r\nSubject: Long one\r\n\r\n";
  srv_->write(head + numbered(1, 2500));
  pump();
  EXPECT_EQ(area(), shown_rows(1, 9));
  EXPECT_TRUE(status("Down shows more."));
  ASSERT_NE(peer_->conn(), nullptr);
  EXPECT_NE(peer_->conn()->pending & NET_PENDING_HELD, 0) << "the server is held back while the reader reads";
  EXPECT_FALSE(waiting_.empty() && srv_->idle()) << "the server could send all of it";

  sc.press(GUI_KEY_ENTER);  // Down
  pump();
  EXPECT_EQ(shown(kAreaRow, 3, 36), "Line 10");
  EXPECT_EQ(shown(kAreaRow + 8, 3, 36), "Line 18");
  // Down to the end: the last screen holds line 2500, then the dialogue ends.
  srv_->write(".\r\n");
  for (int i = 0; i < 400 && area().find("Line 2500\n") == std::string::npos; ++i) {
    sc.press(GUI_KEY_ENTER);
    pump();
  }
  EXPECT_NE(area().find("Line 2500\n"), std::string::npos) << area();
  EXPECT_EQ(srv_->app(), "QUIT\r\n");
  bye();
  EXPECT_TRUE(status("Message read"));
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("End of message."));

  // Check mail from the reading view: a new list may number the messages
  // anew, so the message read goes (Delete could name another) and the
  // composer is back, the focus staying on Check mail.
  for (int i = 0; i < 8; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("Checking mail..."));
  EXPECT_TRUE(sc.shows(2, 10, "To:"));
  EXPECT_TRUE(sc.shows(2, 2, "[Check mail]"));
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("Still checking mail..."));
  // A wrong password, and the dialogue takes its leave: the secure
  // connection ends, as the next scenario needs it to.
  ASSERT_EQ(connect(), "USER ann\r\n");
  ASSERT_EQ(say("+OK\r\n"), "PASS secret\r\n");
  ASSERT_EQ(say("-ERR [AUTH] no\r\n"), "QUIT\r\n");
  bye();
  EXPECT_TRUE(status("Login refused"));
}

TEST_F(MailPop3, DeleteAsksFirstDeletesOnlyWhenQuitIsAnsweredAndTheOtherRowsKeepTheirMessages) {
  open("secure.test:995");
  list_two();
  // Row 0 (message 2) read, then Delete: the dialog's focus is on No.
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  login();
  ASSERT_EQ(say("+OK\r\n"), "UIDL 2\r\n");  // still the message listed?
  ASSERT_EQ(say("+OK 2 uid-long\r\n"), "RETR 2\r\n");
  EXPECT_EQ(say("+OK\r\nSubject: Long one\r\n\r\nshort text\r\n.\r\n"), "QUIT\r\n");
  bye();
  EXPECT_TRUE(status("Message read"));
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // Delete
  ASSERT_NE(gui_dialog, nullptr);
  EXPECT_NE(sc.screen().find("Delete this message?"), std::string::npos) << sc.screen();
  sc.press(GUI_KEY_ENTER);  // No
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_EQ(TcpPeer{995}.conn()->tcp_state, NET_TIME_WAIT) << "no new connection";
  sc.press(GUI_KEY_ENTER);  // Delete: the dialog again, once the client has heard the button
  sc.press({GUI_KEY_LEFT, GUI_KEY_ENTER});  // Yes
  EXPECT_TRUE(status("Deleting message..."));
  login();
  ASSERT_EQ(say("+OK\r\n"), "UIDL 2\r\n");
  ASSERT_EQ(say("+OK 2 uid-long\r\n"), "DELE 2\r\n");
  // Nothing cuts the deletion short while the server has not answered.
  for (int i = 0; i < 8; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);  // Check mail
  EXPECT_TRUE(status("Still deleting..."));
  ASSERT_EQ(say("+OK marked\r\n"), "QUIT\r\n");
  EXPECT_FALSE(status("Message deleted")) << "deleted only once QUIT is answered";
  bye();
  EXPECT_TRUE(status("Message deleted"));
  // The composer is back, and the one row left reads message 1, as before.
  EXPECT_TRUE(sc.shows(2, 10, "To:"));
  EXPECT_EQ(shown(kRowsRow, 5, 33), "ann@example.or Short");
  EXPECT_EQ(shown(kRowsRow + 1, 5, 33), "");
  for (int i = 0; i < 6; ++i) sc.press(GUI_KEY_UP);  // from To to row 0
  sc.press(GUI_KEY_ENTER);
  login();
  EXPECT_EQ(say("+OK\r\n"), "UIDL 1\r\n");
  EXPECT_EQ(say("+OK 1 uid-short\r\n"), "RETR 1\r\n");
}

TEST_F(MailPop3, WhileTheBrowserReadsAPageOverTlsCheckMailSaysSoAndLeavesThePageAlone) {
  open("secure.test:995");
  sc.press(GUI_KEY_F1);  // the Programs menu, used last
  ASSERT_NE(gui_menus.open, nullptr);
  for (int i = 0; i < 4 && gui_menus.open->selected != 0; ++i) sc.press(GUI_KEY_UP);
  sc.press(GUI_KEY_ENTER);  // "Web browser"
  ASSERT_EQ(gui_windows, &browser_window);
  for (int i = 0; i < 40 && browser_window.focused != &browser_address_entry; ++i) sc.press(GUI_KEY_DOWN);
  sc.press(GUI_KEY_ENTER);
  for (std::size_t i = std::strlen(browser_entry_text); i > 0; --i) sc.press(GUI_KEY_BACKSPACE);
  sc.type("https://secure.test/");
  sc.press(GUI_KEY_ENTER);
  handshake(443);
  std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  for (int i = 1; i <= 400; ++i) page += "page line " + std::to_string(i) + "\n";
  say(page);  // more than a screen: the browser holds the page's connection
  ASSERT_NE(peer_->conn(), nullptr);
  ASSERT_NE(peer_->conn()->pending & NET_PENDING_HELD, 0);

  sc.press(GUI_KEY_F3);  // the e-mail window to the front, its focus on Check mail
  ASSERT_EQ(gui_windows, &mail_window);
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(status("Secure connection in use; try again"));
  EXPECT_EQ(TcpPeer{995}.conn(), nullptr) << "no connection to the mail server";
  EXPECT_NE(peer_->conn()->pending & NET_PENDING_HELD, 0) << "the page's connection is as it was";
}

}  // namespace
