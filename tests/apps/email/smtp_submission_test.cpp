// Mail submission: STARTTLS on the submission port and TLS from the first
// byte on 465, both against BearSSL's server in memory, the login with AUTH
// PLAIN or LOGIN, and every way it can fail. The server is played by hand
// from Send on, as the stack would report; every byte offered to the line is
// kept, so that a test can show the password never went on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail_fixture.h"
#include "net/dns/dns.h"
#include "net/tls/tls.h"
#include "net/tls/tls_anchors.h"
#include "pc/entropy.h"
#include "scenario/tls/tls_server.h"

namespace {

const char* const kEhlo = "EHLO [10.0.0.2]\r\n";
const char* const kGreeting = "220 mx.secure.test ESMTP\r\n";
const std::uint8_t kServer[4] = {10, 0, 0, 1};
const std::uint8_t kHost[4] = {10, 0, 0, 2};

std::uint8_t entropy_next;
bool test_entropy(std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(entropy_next++ * 73 + 11);
  return true;
}

std::string base64(const std::string& bytes) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += letters[(group >> 18) & 63];
    out += letters[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? letters[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? letters[group & 63] : '=';
  }
  return out;
}

class Submission : public MailFixture {
 protected:
  Submission() {
    pc_dos_set_clock(kTls2027, 0);
    pc_entropy_attach(test_entropy);
    tls_anchors_reset();
    tls_reset();
    tls_anchor_add(test_ca().anchor);
    known_host("secure.test");
    known_host("other.test");
    set(mail_username, "ann");
    set(mail_password, "hunter2");
  }
  ~Submission() override {
    tls_forget();
    tls_anchors_reset();
    tls_reset();
    pc_entropy_attach(nullptr);
    for (DnsEntry& e : dns_entries) e = DnsEntry{};
    std::memset(mail_username, 0, sizeof mail_username);
    std::memset(mail_password, 0, sizeof mail_password);
    std::memset(mail_server_text, 0, sizeof mail_server_text);
  }

  static void known_host(const char* name) {
    for (DnsEntry& e : dns_entries) {
      if (e.hostname[0] != '\0' && std::strcmp(e.hostname, name) != 0) continue;
      e.status = DNS_DONE;
      std::strcpy(e.hostname, name);
      std::copy(kServer, kServer + 4, e.addr);
      return;
    }
  }

  // Send pressed with `server` as the outgoing server: the connection is
  // established, and on 465 its handshake begins.
  void send(const std::string& server, const unsigned char* cert = kTls_ec, std::size_t cert_len = sizeof kTls_ec) {
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    net_init();
    std::copy(kHost, kHost + 4, net_hostaddr);
    wire.clear();
    ended = 0;
    srv = std::make_unique<TlsServer>(cert, cert_len, TlsServer::Key::Ec);
    set(mail_server_text, server);
    mail_send_begin();
    conn = smtp_state.conn;
    ASSERT_NE(conn, nullptr) << status();
    conn->mss = NET_MSS;
    conn->tcp_state = NET_ESTABLISHED;
    conn->unacked = 0;  // the SYN's
    acked_len = 0;
    const Offer first = line(NET_F_CONNECTED);
    if (conn->owner_handler != &smtp_net_handler) pump(first);  // TLS from the first byte
  }

  // One report to the record's owner, the TLS layer or the client; what it
  // offered goes on the line.
  Offer line(std::uint8_t flags, const std::string& received = "") {
    net_conn = conn;
    std::memcpy(net_buf + NET_APPDATA_OFFSET, received.data(), received.size());
    net_appdata = net_buf + NET_APPDATA_OFFSET;
    net_len = static_cast<std::uint16_t>(received.size());
    net_flags = flags;
    net_send_len = 0;
    net_ack_len = acked_len;
    conn->owner_handler(conn->owner_state);
    const std::uint8_t answer = net_flags & (NET_F_CLOSE | NET_F_ABORT);
    acked_len = answer ? 0 : net_send_len;
    Offer o{answer, std::string(reinterpret_cast<const char*>(net_appdata), answer ? 0 : net_send_len)};
    wire += o.data;
    if (answer != 0) ended = answer;
    return o;
  }
  // A reply in the clear; what the client offers next.
  std::string clear(const std::string& text) { return line(NET_F_ACKED | NET_F_NEWDATA, text).data; }

  // Both sides over TLS until neither has more to say: the server's records
  // in segments of at most NET_MSS, each acknowledging the client's last
  // offer, which goes into the server; a few polls at the end, as the
  // stack's timer makes them.
  void pump(Offer o) {
    std::string waiting;
    int polls = 0;
    for (int i = 0; i < 400 && ended == 0; ++i) {
      srv->take(TlsServer::Bytes(o.data.begin(), o.data.end()));
      const TlsServer::Bytes more = srv->out();
      waiting.append(more.begin(), more.end());
      if (!waiting.empty()) {
        const std::size_t n = std::min<std::size_t>(waiting.size(), NET_MSS);
        o = line(NET_F_ACKED | NET_F_NEWDATA, waiting.substr(0, n));
        waiting.erase(0, n);
      } else if (!o.data.empty()) {
        o = line(NET_F_ACKED);
      } else if (polls++ < 3) {
        o = line(NET_F_POLL);
      } else {
        return;
      }
    }
  }
  // The server's words over TLS; what the client said to them.
  std::string secure(const std::string& text) {
    srv->write(text);
    pump(Offer{});
    return said();
  }
  // What the client has said over TLS since this was asked last.
  std::string said() { return srv->app(); }
  // Greeting to the second EHLO: STARTTLS offered and agreed to.
  void through_starttls(const std::string& ehlo_reply = "250-mx\r\n250-STARTTLS\r\n250 8BITMIME\r\n") {
    EXPECT_EQ(clear(kGreeting), kEhlo);
    EXPECT_EQ(clear(ehlo_reply), "STARTTLS\r\n");
    pump(line(NET_F_ACKED | NET_F_NEWDATA, "220 2.0.0 Begin TLS negotiation now.\r\n"));
    EXPECT_TRUE(srv->ready()) << status();
    EXPECT_EQ(said(), kEhlo);  // the greeting again, over TLS
  }
  // From MAIL FROM's reply to the client's close after QUIT.
  void through_quit() {
    EXPECT_EQ(secure("250 2.1.0 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
    EXPECT_EQ(secure("250 2.1.5 ok\r\n"), "DATA\r\n");
    const std::string message = secure("354 go ahead\r\n");
    EXPECT_EQ(message, built() + ".\r\n");
    EXPECT_EQ(status(), "Sending message...");
    std::string quit = secure("250 2.0.0 queued\r\n");
    EXPECT_EQ(status(), "SMTP done");
    if (ended == 0) quit += secure("221 2.0.0 Bye\r\n");  // else closed at the poll after QUIT
    EXPECT_EQ(quit, "QUIT\r\n");
    EXPECT_EQ(ended, NET_F_CLOSE);
    EXPECT_FALSE(smtp_busy());
  }
  // Neither the password nor any base64 of it, alone or in a PLAIN line, went
  // on the line in the clear.
  testing::AssertionResult password_never_on_the_line(const std::string& password) const {
    for (const std::string& form : {password, base64(password), base64(std::string("\0ann\0", 5) + password)})
      if (wire.find(form) != std::string::npos) return testing::AssertionFailure() << "'" << form << "' went on the line";
    return testing::AssertionSuccess();
  }

  std::unique_ptr<TlsServer> srv;
  std::string wire;       // every byte offered to the line
  std::uint8_t ended = 0;  // the close or abort the record was answered with
};

TEST_F(Submission, OnTheSubmissionPortTheLoginGoesOnlyOverTlsWithEitherMethod) {
  const struct {
    const char* what;
    const char* auth_line;                       // the second EHLO reply's AUTH line
    std::vector<std::pair<std::string, std::string>> login;  // the client's lines, each with the server's answer
  } cases[] = {
      {"PLAIN", "250-AUTH PLAIN LOGIN\r\n",
       {{"AUTH PLAIN " + base64(std::string("\0ann\0hunter2", 12)) + "\r\n", "235 2.7.0 Authentication successful\r\n"}}},
      {"LOGIN only, in the old form", "250-AUTH=LOGIN\r\n",
       {{"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
        {base64("ann") + "\r\n", "334 UGFzc3dvcmQ6\r\n"},
        {base64("hunter2") + "\r\n", "235 2.7.0 Authentication successful\r\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send("secure.test:587");
    through_starttls();
    EXPECT_STREQ(br_ssl_engine_get_server_name(srv->eng()), "secure.test");
    std::string said = secure(std::string("250-mx.secure.test\r\n") + c.auth_line + "250 8BITMIME\r\n");
    for (const auto& [line, answer] : c.login) {
      EXPECT_EQ(said, line);
      said = secure(answer);
    }
    EXPECT_EQ(said, "MAIL FROM:<ann@example.org>\r\n");
    through_quit();
    EXPECT_TRUE(password_never_on_the_line("hunter2"));
    EXPECT_EQ(wire.find("AUTH"), std::string::npos);
  }
}

// On 465 the greeting itself comes over TLS; the credentials go in UTF-8.
TEST_F(Submission, OnPort465TheDialogueIsSecureFromItsFirstByte) {
  set(mail_password, "s\x82" "cret");  // e with acute, in the screen's characters
  send("secure.test:465");
  EXPECT_TRUE(srv->ready());
  EXPECT_EQ(said(), "");  // the client waits for the greeting
  EXPECT_EQ(secure(kGreeting), kEhlo);
  EXPECT_EQ(secure("250-mx\r\n250 AUTH PLAIN\r\n"), "AUTH PLAIN " + base64(std::string("\0ann\0s\xC3\xA9" "cret", 12)) + "\r\n");
  EXPECT_EQ(secure("235 ok\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  through_quit();
  EXPECT_TRUE(password_never_on_the_line("s\xC3\xA9" "cret"));
}

// Without a user name nothing is logged in to: STARTTLS where it is offered,
// the mail in the clear where it is not, as on port 25. A server that
// offers no login over TLS takes the mail without one.
TEST_F(Submission, WithoutAUserNameOrAServersLoginTheMailGoesWithoutOne) {
  set(mail_username, "");
  send("secure.test:587");
  EXPECT_EQ(clear(kGreeting), kEhlo);
  EXPECT_EQ(clear("250-mx\r\n250 8BITMIME\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(clear("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");

  set(mail_username, "");
  send("secure.test:587");
  through_starttls();
  EXPECT_EQ(secure("250-mx\r\n250 AUTH PLAIN\r\n"), "MAIL FROM:<ann@example.org>\r\n");

  set(mail_username, "ann");
  send("secure.test:2587");  // any port but 25 and 465 is taken as the submission port
  through_starttls();
  EXPECT_EQ(secure("250-mx\r\n250 8BITMIME\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  through_quit();
}

// Port 25 is as it always was: no STARTTLS, no login, even with one set and
// both offered. A server there that wants a login says so with 530; so may
// one over TLS that offered no AUTH.
TEST_F(Submission, OnPort25NothingChangesAndA530AsksForTheSubmissionPort) {
  for (const char* user : {"ann", ""}) {
    SCOPED_TRACE(user);
    set(mail_username, user);
    send("secure.test");
    EXPECT_EQ(clear(kGreeting), kEhlo);
    EXPECT_EQ(clear("250-mx\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n"), "MAIL FROM:<ann@example.org>\r\n");
    EXPECT_EQ(clear("530 5.7.0 Authentication required\r\n"), "QUIT\r\n");
    EXPECT_EQ(status(), user[0] != '\0' ? "Login needs TLS: try port 587" : "Server wants a login (530)");
    EXPECT_EQ(line(NET_F_ACKED).flags, NET_F_CLOSE);
    EXPECT_TRUE(password_never_on_the_line("hunter2"));
  }
  send("secure.test:587");
  through_starttls();
  EXPECT_EQ(secure("250-mx\r\n250 8BITMIME\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(secure("530 5.7.0 Authentication required\r\n"), "QUIT\r\n");
  EXPECT_EQ(status(), "Server wants a login (530)");
}

TEST_F(Submission, EveryRefusalSaysWhatHappenedAndSendsNoPassword) {
  const struct {
    const char* what;
    const char* server;
    const unsigned char* cert;
    std::size_t cert_len;
    const char* ehlo;      // the first EHLO's reply
    const char* starttls;  // the reply to STARTTLS; null: not reached
    const char* second_ehlo;  // over TLS; null: not reached
    const char* auth;      // the reply to the login's line; null: not reached
    const char* status;
  } cases[] = {
      {"no STARTTLS", "secure.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 AUTH PLAIN LOGIN\r\n", nullptr, nullptr,
       nullptr, "Server has no TLS; password not sent"},
      {"STARTTLS refused", "secure.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 STARTTLS\r\n",
       "454 4.7.0 TLS not available\r\n", nullptr, nullptr, "Try again later (454 TLS not availabl)"},
      {"untrusted certificate", "secure.test:587", kTls_ec_other, sizeof kTls_ec_other, "250-mx\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n", nullptr, nullptr, "Certificate not trusted"},
      {"another name", "other.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 STARTTLS\r\n", "220 go ahead\r\n",
       nullptr, nullptr, "Name does not match the certificate"},
      {"no method in common", "secure.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n", "250-mx\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n", nullptr, "No login method in common"},
      {"wrong password", "secure.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 STARTTLS\r\n", "220 go ahead\r\n",
       "250-mx\r\n250 AUTH PLAIN\r\n", "535 5.7.8 Authentication failed\r\n", "Login refused (535)"},
      {"login busy", "secure.test:587", kTls_ec, sizeof kTls_ec, "250-mx\r\n250 STARTTLS\r\n", "220 go ahead\r\n",
       "250-mx\r\n250 AUTH PLAIN\r\n", "454 4.7.0 Temporary authentication failure\r\n",
       "Try again later (454 Temporary authen)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send(c.server, c.cert, c.cert_len);
    EXPECT_EQ(clear(kGreeting), kEhlo);
    Offer o = line(NET_F_ACKED | NET_F_NEWDATA, c.ehlo);
    if (c.starttls != nullptr) {
      EXPECT_EQ(o.data, "STARTTLS\r\n");
      o = line(NET_F_ACKED | NET_F_NEWDATA, c.starttls);
      if (std::string(c.starttls).rfind("220", 0) == 0) {
        pump(o);
        o = Offer{ended, ""};
      }
    }
    if (c.second_ehlo != nullptr) {
      EXPECT_EQ(said(), kEhlo);
      const std::string said = secure(c.second_ehlo);
      if (c.auth != nullptr) {
        EXPECT_EQ(said.rfind("AUTH PLAIN ", 0), 0u) << said;
        EXPECT_EQ(secure(c.auth), "QUIT\r\n");
      } else {
        EXPECT_EQ(said, "QUIT\r\n");
      }
    } else if (ended == 0) {
      EXPECT_EQ(o.data, "QUIT\r\n");  // in the clear: leave politely
    }
    EXPECT_EQ(status(), c.status);
    EXPECT_TRUE(password_never_on_the_line("hunter2"));
    for (int i = 0; i < 5 && smtp_busy(); ++i) pump(line(NET_F_ACKED | NET_F_POLL));
    EXPECT_FALSE(smtp_busy());
  }
}

// On 465 the handshake is the first thing: its failure is the outcome.
TEST_F(Submission, OnPort465AFailedCheckIsTheOutcome) {
  const struct {
    const char* server;
    const unsigned char* cert;
    std::size_t cert_len;
    const char* status;
  } cases[] = {
      {"secure.test:465", kTls_ec_other, sizeof kTls_ec_other, "Certificate not trusted"},
      {"other.test:465", kTls_ec, sizeof kTls_ec, "Name does not match the certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    send(c.server, c.cert, c.cert_len);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(ended, NET_F_ABORT);
    EXPECT_FALSE(smtp_busy());
    EXPECT_EQ(said(), "");
  }
}

// The TLS layer serves one secure connection at a time: another program's
// under way (the browser's page) is left alone, and Send says why it waits.
TEST_F(Submission, AnotherProgramsSecureConnectionIsLeftAlone) {
  static Process mailer{nullptr, 0, "mail", nullptr, nullptr}, browser{nullptr, 0, "browser", nullptr, nullptr};
  kern_reset();
  std::copy(kHost, kHost + 4, net_hostaddr);
  const ProcessId mail = kern_start(&mailer);
  kern_current = kern_start(&browser);
  ASSERT_NE(kern_current, mail);
  const std::uint8_t web[4] = {10, 0, 0, 9};
  NetConn* page = net_connect(web, 443);
  ASSERT_TRUE(tls_open(page, "secure.test", [](void*) {}, nullptr));
  const NetHandler layer = page->owner_handler;
  kern_current = mail;
  for (const char* server : {"secure.test:465", "secure.test:587"}) {
    SCOPED_TRACE(server);
    mail_status.text = nullptr;
    set(mail_server_text, server);
    mail_send_begin();
    conn = smtp_state.conn;
    if (conn != nullptr) {  // on 587 the refusal comes instead of STARTTLS
      conn->mss = NET_MSS;
      conn->tcp_state = NET_ESTABLISHED;
      conn->unacked = 0;
      acked_len = 0;
      line(NET_F_CONNECTED);
      EXPECT_EQ(clear(kGreeting), kEhlo);
      EXPECT_EQ(clear("250-mx\r\n250 STARTTLS\r\n"), "QUIT\r\n");
      EXPECT_EQ(line(NET_F_ACKED).flags, NET_F_CLOSE);
      EXPECT_EQ(conn->owner_handler, &smtp_net_handler);
    }
    EXPECT_EQ(status(), "Secure connection in use; try again");
    EXPECT_FALSE(smtp_busy());
    EXPECT_TRUE(tls_busy_elsewhere());  // the page's session is still the layer's
    EXPECT_EQ(page->owner_handler, layer);
  }
}

TEST_F(Submission, ARefusedLoginIsInTheListOfRefusalsWithTheServersWords) {
  send("secure.test:465");
  EXPECT_EQ(secure(kGreeting), kEhlo);
  secure("250-mx\r\n250 AUTH PLAIN\r\n");
  EXPECT_EQ(secure("535 5.7.8 Authentication failed\r\n"), "QUIT\r\n");
  EXPECT_EQ(status(), "Login refused (535)");
  EXPECT_EQ(mail_refused_count(), 1u);
  mail_refusals_build();
  mail_refusals_open();
  ASSERT_NE(mail_refusals_window.passive, nullptr);
  const std::string list = mail_refusals_window.passive->text;
  EXPECT_EQ(list.substr(0, 9), "The login");
  EXPECT_NE(list.find("535 5.7.8 Authentication failed"), std::string::npos) << list;
  gui_window_close(&mail_refusals_window);
}

// What the server sent after its agreement to STARTTLS came in the clear
// from anyone: it is dropped, never taken for the reply to the EHLO that
// follows the handshake.
TEST_F(Submission, WhatFollowsTheAgreementToStartTlsInTheClearIsDropped) {
  send("secure.test:587");
  EXPECT_EQ(clear(kGreeting), kEhlo);
  EXPECT_EQ(clear("250-mx\r\n250 STARTTLS\r\n"), "STARTTLS\r\n");
  pump(line(NET_F_ACKED | NET_F_NEWDATA, "220 go ahead\r\n250-mx\r\n250 8BITMIME\r\n"));
  EXPECT_EQ(said(), kEhlo);
  // Had the injected reply counted, the login would be skipped for MAIL FROM.
  EXPECT_EQ(secure("250-mx\r\n250 AUTH PLAIN\r\n").rfind("AUTH PLAIN ", 0), 0u);
}

}  // namespace
