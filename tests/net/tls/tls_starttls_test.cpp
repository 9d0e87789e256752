// A secure connection begun on a record that already talks in the clear, as
// after STARTTLS: the ClientHello answers the very segment that brought the
// server's agreement, the program hears of the connection once the handshake
// is over and then talks through it, answering the server at once, and
// nothing the report brought besides the agreement reaches the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kernel/kernel.h"
#include "net/net.h"
#include "net/tls/tls.h"
#include "net/tls/tls_anchors.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/entropy.h"
#include "peer/tcp_peer.h"
#include "scenario/tls/tls_server.h"

namespace {

std::uint8_t entropy_next;
bool test_entropy(std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(entropy_next++ * 73 + 11);
  return true;
}

// A program that asks for TLS in the clear and goes on through it: its
// offer stays until acknowledged, as the stack's contract has it.
struct Program {
  bool secure = false;       // tls_start took the record
  bool start_refused = false;
  int connected = 0;         // reports of NET_F_CONNECTED after tls_start
  bool ended = false;        // an abort or a close after tls_start
  std::string out;           // the offer not yet acknowledged
  std::string heard;         // plaintext through the secure connection
};
Program program;
Process program_process{nullptr, 0, "program", nullptr, nullptr};

void program_handler(void*) {
  Program& p = program;
  const std::uint8_t flags = net_flags;
  if (flags & NET_F_ACKED) p.out.erase(0, std::min<std::size_t>(net_ack_len, p.out.size()));
  net_send_len = 0;
  net_flags = 0;
  if (!p.secure) {
    if (flags & NET_F_CONNECTED) p.out = "STARTTLS\r\n";
    const std::string got(reinterpret_cast<const char*>(net_appdata), flags & NET_F_NEWDATA ? net_len : 0);
    if (got.rfind("220 ", 0) == 0) {
      if (tls_start(net_conn, "secure.test", program_handler, nullptr)) {
        p.secure = true;
        return;  // the ClientHello is the answer
      }
      p.start_refused = true;
    }
  } else {
    if (flags & NET_F_CONNECTED) {
      ++p.connected;
      p.out = "EHLO [10.0.0.2]\r\n";
    }
    if (flags & NET_F_NEWDATA) {
      p.heard.append(reinterpret_cast<const char*>(net_appdata), net_len);
      p.out = "NOOP\r\n";  // an answer to each of the server's words
    }
    if (flags & (NET_F_ABORT | NET_F_CLOSE | NET_F_TIMEDOUT)) p.ended = true;
  }
  if (!p.out.empty()) {
    net_appdata = reinterpret_cast<std::uint8_t*>(p.out.data());
    net_send_len = static_cast<std::uint16_t>(p.out.size());
  }
}

class StartTls : public testing::Test {
 protected:
  StartTls() {
    kern_reset();
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    pc_dos_set_clock(kTls2027, 0);
    pc_entropy_attach(test_entropy);
    net_init();
    std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr);
    tls_anchors_reset();
    tls_reset();
    tls_anchor_add(test_ca().anchor);
    kern_current = kern_start(&program_process);
  }
  ~StartTls() override {
    tls_forget();
    tls_anchors_reset();
    tls_reset();
    pc_entropy_attach(nullptr);
    pc_dos_set_clock(0, 0);
  }

  // Both sides until neither has more to say: the server's records in
  // segments of at most NET_MSS, the stack's segments into the server.
  void pump(PeerSegment seg) {
    PeerBytes waiting;
    for (int i = 0; i < 200; ++i) {
      if (seg.sent) srv->take(seg.data);
      const PeerBytes more = srv->out();
      waiting.insert(waiting.end(), more.begin(), more.end());
      if (peer.conn() == nullptr) return;
      if (!waiting.empty()) {
        const std::size_t n = std::min<std::size_t>(waiting.size(), NET_MSS);
        seg = peer.send(PEER_ACK, PeerBytes(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n)));
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
      } else if (seg.sent && !seg.data.empty()) {
        seg = peer.send(PEER_ACK);
      } else {
        return;
      }
    }
  }
  // A connection to `port` open in the clear, the program's STARTTLS on its way.
  void open(std::uint16_t port = 25) {
    program = Program{};
    peer = TcpPeer{port};
    net_own_conn(net_connect(TcpPeer::kAddr, port), program_handler, nullptr);
    ASSERT_EQ(peer.accept(NET_MSS).text(), "STARTTLS\r\n");
  }

  TcpPeer peer{25};
  std::unique_ptr<TlsServer> srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
};

TEST_F(StartTls, TheClientHelloAnswersTheAgreementAndTheProgramTalksThroughTheHandshake) {
  // What follows the agreement in its segment came before the handshake: it
  // is no ciphertext, and the engine never sees it.
  const struct {
    std::uint16_t port;
    const char* after;
  } cases[] = {{25, ""}, {587, "250 injected in the clear\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    srv = std::make_unique<TlsServer>(kTls_ec, sizeof kTls_ec, TlsServer::Key::Ec);
    open(c.port);
    const PeerSegment hello = peer.send_text(std::string("220 2.0.0 go ahead\r\n") + c.after);
    ASSERT_TRUE(program.secure);
    ASSERT_FALSE(hello.data.empty());
    EXPECT_EQ(hello.data[0], 22);  // a handshake record: no poll was waited for
    EXPECT_EQ(program.connected, 0);
    pump(hello);
    EXPECT_TRUE(srv->ready());
    EXPECT_STREQ(br_ssl_engine_get_server_name(srv->eng()), "secure.test");
    EXPECT_EQ(program.connected, 1);
    EXPECT_EQ(srv->app(), "EHLO [10.0.0.2]\r\n");
    srv->write("250 secure.test\r\n");
    pump(PeerSegment{});
    EXPECT_EQ(program.heard, "250 secure.test\r\n");
    // The answer goes at once, though the engine's one buffer held the
    // server's record as the program answered it: no poll is waited for.
    EXPECT_EQ(srv->app(), "NOOP\r\n");
    EXPECT_FALSE(program.ended);
    EXPECT_EQ(tls_failure(), TLS_FAIL_NONE);
  }
}

TEST_F(StartTls, ACertificateThatFailsItsCheckEndsTheConnection) {
  srv = std::make_unique<TlsServer>(kTls_ec_other, sizeof kTls_ec_other, TlsServer::Key::Ec);
  open();
  pump(peer.send_text("220 go ahead\r\n"));
  EXPECT_EQ(program.connected, 0);
  EXPECT_TRUE(program.ended);
  EXPECT_EQ(tls_failure(), TLS_FAIL_NOT_TRUSTED);
  EXPECT_EQ(srv->app(), "");
}

// The program's STARTTLS still in flight: the ClientHello would be taken
// for its bytes. The record stays the program's, in the clear.
TEST_F(StartTls, IsRefusedWhileTheProgramsBytesAreInFlight) {
  open();
  peer.send_text("220 go ahead\r\n", false);
  EXPECT_TRUE(program.start_refused);
  EXPECT_FALSE(program.secure);
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_EQ(peer.conn()->owner_handler, &program_handler);
}

}  // namespace
