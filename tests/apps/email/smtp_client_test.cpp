// The SMTP dialogue against a server played by hand: what goes out after each
// reply, and how every way of failing ends.
#include <gtest/gtest.h>

#include <functional>

#include "mail_fixture.h"

namespace {

using SmtpClient = MailFixture;

const char* const kEhlo = "EHLO [10.0.0.2]\r\n";

// Greeting to DATA: the commands as they go out, one per reply.
void through_data(SmtpClient& t, const std::string& greeting = "220 mx ready\r\n") {
  EXPECT_EQ(t.reply(greeting), kEhlo);
  EXPECT_EQ(t.reply("250 mx\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(t.reply("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(t.reply("250 ok\r\n"), "DATA\r\n");
}

// After the verdict: QUIT, and the close once it is acknowledged.
void quits(SmtpClient& t, const Offer& verdict, const std::string& what) {
  EXPECT_EQ(verdict.flags, 0) << what;
  EXPECT_EQ(verdict.data, "QUIT\r\n") << what;
  EXPECT_EQ(t.report(NET_F_ACKED).flags, NET_F_CLOSE) << what;
  EXPECT_FALSE(smtp_busy()) << what;
}

TEST_F(SmtpClient, SendsTheWholeDialogueAndIsDoneOnlyWhenTheServerTookTheMessage) {
  set(mail_cc, "Carl <carl@example.com>, dee@ex.com");
  row(0, "Hello");
  start();
  EXPECT_TRUE(report(NET_F_CONNECTED).data.empty());  // nothing before the greeting
  EXPECT_EQ(reply("220 mx ready\r\n"), kEhlo);
  EXPECT_TRUE(report(NET_F_ACKED).data.empty());  // EHLO acknowledged: its reply is awaited
  EXPECT_TRUE(report(NET_F_POLL).data.empty());
  const std::string size = std::to_string(built().size());
  EXPECT_EQ(reply("250-mx.example\r\n250-PIPELINING\r\n250-size 10240000\r\n250 8BITMIME\r\n"),
            "MAIL FROM:<ann@example.org> SIZE=" + size + "\r\n");  // an ASCII body needs no BODY=
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<carl@example.com>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<dee@ex.com>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "DATA\r\n");
  std::string sent = reply("354 go ahead\r\n");
  sent += drain();
  EXPECT_EQ(sent, built() + ".\r\n");
  EXPECT_EQ(status(), "");  // not done before the verdict
  EXPECT_TRUE(smtp_busy());
  EXPECT_EQ(reply("250 queued as 1\r\n"), "QUIT\r\n");
  EXPECT_EQ(status(), "SMTP done");
  EXPECT_EQ(report(NET_F_ACKED).flags, NET_F_CLOSE);
  EXPECT_FALSE(smtp_busy());
}

TEST_F(SmtpClient, RepliesAreJudgedWholeHoweverTheyAreSplit) {
  start();
  // A multi-line greeting in three segments: EHLO only after its last line.
  EXPECT_TRUE(reply("220-mx.example ESMTP\r\n220-").empty());
  EXPECT_TRUE(reply("second line\r\n22").empty());
  EXPECT_EQ(reply("0 last\r\n"), kEhlo);
  // A reply cut after its code, and one cut before its line feed.
  EXPECT_TRUE(reply("250").empty());
  EXPECT_EQ(reply(" mx\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_TRUE(reply("250 ok\r").empty());
  EXPECT_EQ(reply("\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(report(NET_F_NEWDATA, "25").data, "RCPT TO:<bob@example.net>\r\n");  // still in flight: offered again
  EXPECT_EQ(reply("0 ok\r\n"), "DATA\r\n");
  EXPECT_EQ(status(), "");
}

// The body as the server's extensions allow: eight bits where 8BITMIME is
// offered, quoted-printable where it is not or where EHLO was refused.
TEST_F(SmtpClient, AnEightBitBodyGoesWith8BitMimeOrAsQuotedPrintable) {
  const struct {
    const char* what;
    std::vector<std::string> greeting_replies;  // to EHLO (and HELO)
    std::string mail_from;                      // after the sender
    const char* encoding;
  } cases[] = {
      {"offered", {"250-mx\r\n250 8BITMIME\r\n"}, " BODY=8BITMIME", "8bit"},
      {"offered with SIZE", {"250-mx\r\n250-8bitmime\r\n250 SIZE\r\n"}, " BODY=8BITMIME SIZE=", "8bit"},
      {"not offered", {"250-mx\r\n250-8BITMIMEX\r\n250 HELP\r\n"}, "", "quoted-printable"},
      {"EHLO refused", {"502 5.5.2 what\r\n", "250 mx\r\n"}, "", "quoted-printable"},
  };
  for (const auto& c : cases) {
    smtp_state = SmtpState{};
    net_init();
    row(0, "Gr\x81\xE1" "e = 100 \x9B");  // u with diaeresis, sharp s, cent
    row(1, ".");
    start();
    EXPECT_EQ(reply("220 mx\r\n"), kEhlo);
    std::string mail_from;
    for (const std::string& r : c.greeting_replies) {
      mail_from = reply(r);
      if (mail_from.rfind("HELO", 0) == 0) {
        EXPECT_EQ(mail_from, "HELO [10.0.0.2]\r\n") << c.what;
      }
    }
    reply("250 ok\r\n");
    reply("250 ok\r\n");
    std::string sent = reply("354 go\r\n");
    sent += drain();
    const std::string message = sent.substr(0, sent.size() - 3);
    const std::string size = std::string(c.mail_from).find("SIZE=") != std::string::npos ? std::to_string(message.size()) : "";
    EXPECT_EQ(mail_from, "MAIL FROM:<ann@example.org>" + c.mail_from + size + "\r\n") << c.what;
    EXPECT_NE(message.find(std::string("\r\nContent-Transfer-Encoding: ") + c.encoding + "\r\n"), std::string::npos) << c.what;
    const std::string body = message.substr(message.find("\r\n\r\n") + 4);
    if (std::string(c.encoding) == "8bit")
      EXPECT_EQ(body, "Gr\xC3\xBC\xC3\x9F" "e = 100 \xC2\xA2\r\n..\r\n") << c.what;
    else
      EXPECT_EQ(body, "Gr=C3=BC=C3=9Fe =3D 100 =C2=A2\r\n=2E\r\n") << c.what;
    for (unsigned char ch : body) EXPECT_TRUE(std::string(c.encoding) == "8bit" || ch < 0x80) << c.what;
  }
}

TEST_F(SmtpClient, QuotedPrintableLinesStayShortAndNoneBeginsWithADot) {
  // 36 characters of three UTF-8 bytes each: 324 encoded characters in one row.
  row(0, std::string(MAIL_TEXT_COLUMNS, '\xC4'));  // box drawing, U+2500
  row(1, std::string(25, '\xC4') + "....");
  start();
  reply("220 mx\r\n");
  reply("250 mx\r\n");
  reply("250 ok\r\n");
  reply("250 ok\r\n");
  std::string sent = reply("354 go\r\n");
  sent += drain();
  std::string body = sent.substr(sent.find("\r\n\r\n") + 4);
  body = body.substr(0, body.size() - 3);  // the end of data
  std::string decoded;
  for (std::size_t at = 0, end; (end = body.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = body.substr(at, end - at);
    EXPECT_LE(line.size(), 76u) << line;
    EXPECT_NE(line.rfind(".", 0), 0u) << line;
    decoded += line.back() == '=' ? line.substr(0, line.size() - 1) : line;
  }
  EXPECT_NE(decoded.find("=E2=94=80=E2=94=80"), std::string::npos) << body;
  EXPECT_NE(body.find("=\r\n"), std::string::npos);  // soft breaks
}

// With a segment of the message in flight the stack asks again: the client
// writes the piece after it into the packet buffer, so two segments are in
// flight; after a time-out (nothing in flight that need not go again) it
// writes the oldest piece again. An acknowledgement of both moves it past both.
TEST_F(SmtpClient, TheMessageFillsASecondSegmentWhileTheFirstIsInFlight) {
  for (int r = 0; r < 9; ++r) row(r, std::string(36, static_cast<char>('a' + r)));
  start(100);
  through_data(*this);
  const std::string message = built() + ".\r\n";
  ASSERT_GT(message.size(), 300u);
  const std::string first = reply("354 go ahead\r\n");
  EXPECT_EQ(first, message.substr(0, 100));
  in_flight = 100;
  const std::string second = report(NET_F_REXMIT).data;
  EXPECT_EQ(second, message.substr(100, 100));
  EXPECT_EQ(offer_from, 100u);
  in_flight = 0;
  EXPECT_EQ(report(NET_F_REXMIT).data, first);  // the time-out
  EXPECT_EQ(offer_from, 0u);
  acked_len = 200;
  in_flight = 0;
  EXPECT_EQ(report(NET_F_ACKED).data, message.substr(200, 100));
  std::string rest = message.substr(0, 300);
  rest += drain();
  EXPECT_EQ(rest, message);
}

// A sender of 39 characters of three UTF-8 bytes (but its '@') with every
// parameter: far longer than a command was thought to be, it goes whole, in
// as many segments as the MSS asks, never cut; a retransmission is the same.
TEST_F(SmtpClient, ALongMailFromGoesWholeInPartsAndIsNeverCut) {
  const std::string box = "\xE2\x94\x80";  // what 0xC4 becomes in UTF-8
  std::string address;
  for (int i = 0; i < 37; ++i) address += box;
  address += "@" + box + ".d";
  for (const std::uint16_t mss : {NET_MSS, std::uint16_t{100}, std::uint16_t{7}}) {
    smtp_state = SmtpState{};
    net_init();
    set(mail_sender, std::string(37, '\xC4') + "@\xC4.d");
    row(0, "Gr\x81\xE1" "e");
    start(mss);
    reply("220 mx\r\n");
    drain();  // EHLO, in parts at the smallest MSS
    std::string sent = reply("250-mx\r\n250-8BITMIME\r\n250-SMTPUTF8\r\n250 SIZE 1000000\r\n");
    EXPECT_EQ(report(NET_F_REXMIT).data, sent) << mss;
    sent += drain();
    const std::string expected =
        "MAIL FROM:<" + address + "> BODY=8BITMIME SMTPUTF8 SIZE=" + std::to_string(built().size()) + "\r\n";
    EXPECT_EQ(sent, expected) << mss;
    EXPECT_GT(expected.size(), 160u);
    std::string rcpt = reply("250 ok\r\n");
    rcpt += drain();
    EXPECT_EQ(rcpt, "RCPT TO:<bob@example.net>\r\n") << mss;
  }
}

// An address beyond ASCII goes in UTF-8 to a server that offers SMTPUTF8 and
// says so on MAIL FROM; any other server hears only QUIT, and the status
// names the address as typed.
TEST_F(SmtpClient, AnAddressBeyondAsciiGoesOnlyWhereSmtpUtf8IsOffered) {
  const struct {
    const char* what;
    const char* sender;
    const char* to;
    std::vector<std::string> greeting_replies;  // to EHLO (and HELO)
    const char* status;  // null: the address goes out
  } cases[] = {
      {"a sender, offered", "J\x81rgen <j\x81rgen@x.de>", "bob@example.net", {"250-mx\r\n250-SMTPUTF8\r\n250 8BITMIME\r\n"}, nullptr},
      {"a recipient, offered", "ann@example.org", "bob@example.net, m\x81ller@x.de", {"250-mx\r\n250 smtputf8\r\n"}, nullptr},
      {"a sender, not offered", "j\x81rgen@x.de", "bob@example.net", {"250-mx\r\n250-8BITMIME\r\n250 SMTPUTF\r\n"},
       "Not an address: j\x81rgen@x.de"},
      {"a recipient, not offered", "ann@example.org", "bob@example.net, m\x81ller@x.de", {"250-mx\r\n250 SIZE\r\n"},
       "Not an address: m\x81ller@x.de"},
      {"EHLO refused", "ann@example.org", "m\x81ller@x.de", {"502 what\r\n", "250 mx\r\n"}, "Not an address: m\x81ller@x.de"},
  };
  for (const auto& c : cases) {
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    net_init();
    set(mail_sender, c.sender);
    set(mail_to, c.to);
    start();
    reply("220 mx\r\n");
    Offer after{};
    for (const std::string& r : c.greeting_replies) after = report(NET_F_ACKED | NET_F_NEWDATA, r);
    if (c.status != nullptr) {
      EXPECT_EQ(status(), c.status) << c.what;
      quits(*this, after, c.what);
      continue;
    }
    const std::string sender = mail_envelope().sender;
    // The headers hold the address in UTF-8: eight bits, where they are offered.
    const bool eight_bit = c.greeting_replies[0].find("8BITMIME") != std::string::npos;
    EXPECT_EQ(after.data, "MAIL FROM:<" + sender + (eight_bit ? "> BODY=8BITMIME" : ">") + " SMTPUTF8\r\n") << c.what;
    std::string rcpts;
    for (const char* r = mail_envelope().recipients; *r != '\0'; r += std::strlen(r) + 1) {
      EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<" + std::string(r) + ">\r\n") << c.what;
      rcpts += r;
    }
    EXPECT_NE((sender + rcpts).find("\xC3\xBC"), std::string::npos) << c.what;  // in UTF-8, not in code page 437
    EXPECT_EQ(reply("250 ok\r\n"), "DATA\r\n") << c.what;
    reply("354 go\r\n");
    drain();
    quits(*this, report(NET_F_ACKED | NET_F_NEWDATA, "250 ok\r\n"), c.what);
    EXPECT_EQ(status(), "SMTP done") << c.what;
  }
}

// The message is written as the segments go, in eight bits and as its
// seven-bit copy alike: in segments of any size, acknowledged whole or in part
// and sent again, it is the same bytes, as long as MAIL FROM's SIZE said, and
// any piece of it asked alone matches it.
TEST_F(SmtpClient, TheMessageIsTheSameInSegmentsOfAnySize) {
  const auto without_ids = [](std::string m) { return m.substr(m.find("\r\nFrom: ")); };
  for (const bool eight_bit : {false, true}) {
    std::string reference;  // the message as the first dialogue sent it, its ids taken out
    for (const std::uint16_t mss : {NET_MSS, std::uint16_t{100}, std::uint16_t{13}, std::uint16_t{1}}) {
      smtp_state = SmtpState{};
      net_init();
      // Rows of three-byte characters, every other after a dot, each with an '='.
      for (int r = 0; r < MAIL_TEXT_ROWS; ++r) row(r, (r % 2 ? "." : "") + std::string(30, static_cast<char>(0xB0 + r)) + "=x");
      SCOPED_TRACE(testing::Message() << (eight_bit ? "8bit" : "7bit") << " at MSS " << mss);
      start(mss);
      // Each command whole before its reply, in parts at the smallest MSS.
      const auto command = [this](const std::string& r) {
        std::string sent = reply(r);
        for (std::string more = drain(); !more.empty() && sent.size() < 1000; more = drain()) sent += more;  // MAIL FROM outlasts one drain
        return sent;
      };
      command("220 mx\r\n");
      const std::string mail_from = command(eight_bit ? "250-mx\r\n250-8BITMIME\r\n250 SIZE\r\n" : "250-mx\r\n250 SIZE\r\n");
      command("250 ok\r\n");
      EXPECT_EQ(command("250 ok\r\n"), "DATA\r\n");
      std::string last = reply("354 go\r\n");
      std::string stream;  // the bytes acknowledged, in order
      for (int i = 0; i < 20000 && !last.empty(); ++i) {
        if (i % 3 == 0) {
          EXPECT_EQ(report(NET_F_REXMIT).data, last) << mss;
        }
        auto n = static_cast<std::uint16_t>(last.size());
        if (i % 2 == 0 && n > 1) n = static_cast<std::uint16_t>(n / 2);
        acked_len = n;
        stream += last.substr(0, n);
        last = report(NET_F_ACKED).data;
        EXPECT_LE(last.size(), mss);
      }
      ASSERT_GE(stream.size(), 3u);
      EXPECT_EQ(stream.substr(stream.size() - 3), ".\r\n") << mss;
      const std::string copy = stream.substr(0, stream.size() - 3);
      EXPECT_EQ(mail_from, std::string("MAIL FROM:<ann@example.org>") + (eight_bit ? " BODY=8BITMIME" : "") +
                               " SIZE=" + std::to_string(copy.size()) + "\r\n")
          << mss;
      EXPECT_EQ(copy.size(), eight_bit ? mail_envelope().message_len : smtp_message_7bit_length());
      if (!eight_bit) {
        for (unsigned char ch : copy) ASSERT_LT(ch, 0x80) << mss;
      }
      EXPECT_GT(copy.size(), 1000u);
      if (reference.empty()) reference = without_ids(copy);
      EXPECT_EQ(without_ids(copy), reference) << mss;

      // Pieces asked alone, backwards too: each is the message's bytes at its place.
      if (mss != NET_MSS) continue;
      for (const std::uint16_t room : {std::uint16_t{1}, std::uint16_t{318}}) {
        for (int from = static_cast<int>(copy.size()) - 1; from >= 0; from -= 97) {
          std::uint8_t out[318];
          SmtpPiece piece{out, static_cast<std::uint16_t>(from), room, 0};
          if (eight_bit)
            smtp_message_8bit_piece(&piece);
          else
            smtp_message_7bit_piece(&piece);
          const std::size_t kept = std::min<std::size_t>(room, copy.size() - from);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), kept), copy.substr(from, kept)) << from;
        }
      }
    }
    if (eight_bit) {
      EXPECT_NE(reference.find("Content-Transfer-Encoding: 8bit\r\n"), std::string::npos);
      EXPECT_NE(reference.find("\r\n..\xE2\x96\x92"), std::string::npos);  // a typed dot that begins a line, doubled
      EXPECT_NE(reference.find("=x\r\n"), std::string::npos);
    } else {
      EXPECT_NE(reference.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
      EXPECT_NE(reference.find("\r\n=2E=E2=96"), std::string::npos);  // a typed dot that begins a line
    }
  }
}

// A whole store of characters beyond ASCII, to a server without 8BITMIME: its
// seven-bit copy, far beyond 64 KB, goes out whole and reads as the message.
TEST_F(SmtpClient, ASevenBitCopyBeyondSixtyFourKilobytesGoesOutWhole) {
  body(std::string(MAIL_BODY_SIZE, '\xC4'));
  start();
  reply("220 mx\r\n");
  const std::string mail_from = reply("250-mx\r\n250 SIZE\r\n");
  reply("250 ok\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "DATA\r\n");
  std::string stream, last = reply("354 go\r\n");
  for (int i = 0; i < 2000 && !last.empty(); ++i) {
    stream += last;
    last = report(NET_F_ACKED).data;
  }
  ASSERT_GE(stream.size(), 3u);
  EXPECT_EQ(stream.substr(stream.size() - 3), ".\r\n");
  const std::string copy = stream.substr(0, stream.size() - 3);
  EXPECT_GT(copy.size(), 65536u);
  EXPECT_EQ(copy.size(), smtp_message_7bit_length());
  EXPECT_EQ(mail_from, "MAIL FROM:<ann@example.org> SIZE=" + std::to_string(copy.size()) + "\r\n");
  // Soft line breaks gone and "=XX" decoded, the body is the eight-bit one.
  const std::string qp = copy.substr(copy.find("\r\n\r\n") + 4);
  std::string decoded;
  for (std::size_t i = 0; i < qp.size(); ++i) {
    if (qp[i] == '=' && qp.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else if (qp[i] == '=') {
      decoded += static_cast<char>(std::stoi(qp.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += qp[i];
    }
  }
  const std::string eight_bit = built().substr(built().find("\r\n\r\n") + 4);
  EXPECT_EQ(decoded, eight_bit);
  EXPECT_EQ(reply("250 queued\r\n"), "QUIT\r\n");
}

// Each RCPT is judged alone: the message goes to those taken, the status names
// a refused one; only when all are refused is the message rejected.
TEST_F(SmtpClient, EveryRecipientIsJudgedAlone) {
  set(mail_to, "bob@example.net, x@elsewhere.org");
  start();
  reply("220 mx\r\n");
  reply("250 mx\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<x@elsewhere.org>\r\n");
  EXPECT_EQ(reply("550 5.7.1 relaying denied\r\n"), "DATA\r\n");
  reply("354 go\r\n");
  drain();
  EXPECT_EQ(reply("250 queued\r\n"), "QUIT\r\n");
  EXPECT_EQ(status(), "Not sent to x@elsewhere.org (550)");

  // A new dialogue to two recipients, up to the answer to the first RCPT.
  const auto to_the_first_rcpt = [this] {
    smtp_state = SmtpState{};
    net_init();
    set(mail_to, "a@x.org, someone.long.name@far.away.nl");
    start();
    reply("220 mx\r\n");
    reply("250 mx\r\n");
    reply("250 ok\r\n");
  };
  for (const char* codes : {"550 451", "451 550"}) {
    to_the_first_rcpt();
    EXPECT_EQ(reply(std::string(codes, 3) + " no\r\n"), "RCPT TO:<someone.long.name@far.away.nl>\r\n");
    const Offer verdict = report(NET_F_ACKED | NET_F_NEWDATA, std::string(codes + 4, 3) + " no\r\n");
    EXPECT_EQ(status(), codes[0] == '5' ? "Message rejected (550 no)" : "Try again later (451 no)") << codes;
    quits(*this, verdict, codes);
  }

  // The refused one named, cut so that its code shows.
  to_the_first_rcpt();
  reply("250 ok\r\n");
  reply("550 no\r\n");
  reply("354 go\r\n");
  drain();
  reply("250 ok\r\n");
  EXPECT_EQ(status(), "Not sent to someone.long.name@fa (550)");
  EXPECT_LE(status().size(), MAIL_STATUS_WIDTH);
}

TEST_F(SmtpClient, EveryRefusalAndFailureEndsWithItsStatusAndFreesTheClient) {
  struct Case {
    const char* what;
    std::function<Offer(SmtpClient&)> run;  // the handler's last answer
    const char* status;
    std::uint8_t answer;  // 0xFF: QUIT, then the close
  };
  constexpr std::uint8_t QUIT = 0xFF;
  const Case cases[] = {
      {"550 to the only RCPT TO", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         t.reply("250 mx\r\n");
         t.reply("250 ok\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "550 5.1.1 no such user\r\n");
       }, "Message rejected (550 no such user)", QUIT},  // its enhanced code left out
      {"554 to the end of data", [](SmtpClient& t) {
         through_data(t);
         t.reply("354 go\r\n");
         t.drain();
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "554 5.7.1 spam\r\n");
       }, "Message rejected (554 spam)", QUIT},
      {"451 to MAIL FROM", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         t.reply("250 mx\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "451-greylisted\r\n451 try later\r\n");
       }, "Try again later (451 try later)", QUIT},  // the last line's text
      {"554 greeting", [](SmtpClient& t) {
         return t.report(NET_F_NEWDATA, "554 this server is closed\r\n");
       }, "Message rejected (554 this server is)", QUIT},  // cut to the line, no space before ")"
      {"500 to EHLO, then 500 to HELO", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         EXPECT_EQ(t.reply("500 5.5.1 unknown\r\n"), "HELO [10.0.0.2]\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "500 5.5.1 unknown\r\n");
       }, "Message rejected (500 unknown)", QUIT},
      {"421 to EHLO", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "421 4.3.2 shutting down\r\n");
       }, "Try again later (421 shutting down)", QUIT},
      {"552 in the middle of the message", [](SmtpClient& t) {
         through_data(t);
         t.reply("354 go\r\n");
         return t.report(NET_F_NEWDATA, "552 5.3.4 too big\r\n");
       }, "Message rejected (552 too big)", NET_F_ABORT},
      {"a close after the greeting", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_CLOSE);
       }, "Server closed the connection", NET_F_CLOSE},
      {"a reset during the dialogue", [](SmtpClient& t) {
         t.report(NET_F_CONNECTED);
         through_data(t);
         return t.report(NET_F_ABORT);
       }, "Server closed the connection", NET_F_ABORT},
      {"a reset to the connection request", [](SmtpClient& t) {
         return t.report(NET_F_ABORT);
       }, "Connection refused", NET_F_ABORT},
      {"the stack's time-out", [](SmtpClient& t) {
         return t.report(NET_F_TIMEDOUT);
       }, "No answer from server", 0},
      {"a reply out of turn", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "250 hi\r\n250 ahead\r\n");
       }, "Sending failed.", NET_F_ABORT},
      {"354 where 250 belongs", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "354 what\r\n");
       }, "Sending failed.", NET_F_ABORT},
      {"garbage", [](SmtpClient& t) {
         return t.report(NET_F_NEWDATA, "HTTP/1.0 400 Bad\r\n");
       }, "Sending failed.", NET_F_ABORT},
  };
  for (const Case& c : cases) {
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    start();
    const Offer last = c.run(*this);
    EXPECT_EQ(status(), c.status) << c.what;
    EXPECT_LE(status().size(), MAIL_STATUS_WIDTH) << c.what;
    if (c.answer == QUIT) {
      quits(*this, last, c.what);
    } else {
      EXPECT_EQ(last.flags, c.answer) << c.what;
      EXPECT_FALSE(smtp_busy()) << c.what;
    }
    // Later reports of that connection change nothing; the next message starts afresh.
    report(NET_F_NEWDATA, "250 ok\r\n");
    EXPECT_EQ(status(), c.status) << c.what;
    net_init();
  }
}

// How long the server may take at each step before the client gives up: a
// tick less and the dialogue goes on (a greeting 30 s late is well within).
TEST_F(SmtpClient, TheServerHasTheTimeMailServersAreGivenAtEachStep) {
  const struct {
    const char* step;
    std::function<void(SmtpClient&)> reach;
    std::uint32_t limit;
  } cases[] = {
      {"the greeting", [](SmtpClient& t) { t.report(NET_F_CONNECTED); }, 5 * 60 * 182 / 10},
      {"the reply to EHLO", [](SmtpClient& t) { t.reply("220 mx\r\n"); t.report(NET_F_ACKED); }, 5 * 60 * 182 / 10},
      {"the reply to MAIL", [](SmtpClient& t) { t.reply("220 mx\r\n"); t.reply("250 mx\r\n"); t.report(NET_F_ACKED); }, 5 * 60 * 182 / 10},
      {"the reply to RCPT", [](SmtpClient& t) {
         t.reply("220 mx\r\n"); t.reply("250 mx\r\n"); t.reply("250 ok\r\n"); t.report(NET_F_ACKED);
       }, 5 * 60 * 182 / 10},
      {"the reply to DATA", [](SmtpClient& t) { through_data(t); t.report(NET_F_ACKED); }, 2 * 60 * 182 / 10},
      {"a block of the message", [](SmtpClient& t) { through_data(t); t.reply("354 go\r\n"); }, 3 * 60 * 182 / 10},
      {"the verdict", [](SmtpClient& t) { through_data(t); t.reply("354 go\r\n"); t.drain(); }, 10 * 60 * 182 / 10},
  };
  for (const auto& c : cases) {
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    net_init();
    start(100);
    c.reach(*this);
    // The limits are minutes of the PC's clock, 18.2 ticks a second, give or take a tick a minute.
    const std::uint32_t slack = c.limit / 1000 + 1;
    pc_timer_advance(c.limit - slack - 1);
    EXPECT_EQ(report(NET_F_POLL).flags, 0) << c.step << ": gave up early";
    EXPECT_TRUE(smtp_watch()) << c.step;
    pc_timer_advance(2 * slack + 1);
    EXPECT_EQ(report(NET_F_POLL).flags, NET_F_ABORT) << c.step << ": waited too long";
    EXPECT_EQ(status(), "No answer from server") << c.step;
  }
}

TEST_F(SmtpClient, AGreetingHalfAMinuteLateStillLeadsToTheMessage) {
  start();
  report(NET_F_CONNECTED);
  for (int i = 0; i < 6; ++i) {
    pc_timer_advance(91);  // the watch and the stack's polls meanwhile
    EXPECT_TRUE(smtp_watch());
    EXPECT_TRUE(report(NET_F_POLL).data.empty());
  }
  through_data(*this);
}

TEST_F(SmtpClient, TheMessageGoesOutInSegmentsOfTheMssAndARetransmissionIsTheSameBytes) {
  // Fills the whole text area, a different letter in each row, so that a lost, repeated or swapped
  // stretch shows in the final comparison.
  for (int r = 0; r < MAIL_TEXT_ROWS; ++r) row(r, std::string(MAIL_TEXT_COLUMNS, static_cast<char>('a' + r)));
  start(100);
  through_data(*this);
  const std::string first = reply("354 go\r\n");
  EXPECT_EQ(first.size(), 100u);
  EXPECT_EQ(report(NET_F_REXMIT).data, first);
  EXPECT_EQ(report(NET_F_NEWDATA, "").data, first);  // an empty segment: the same bytes ride again
  std::string all = first;
  // The bound keeps a client that never runs dry from hanging the test; normally the first empty
  // answer ends the loop.
  for (int i = 0; i < 40; ++i) {
    const std::string next = report(NET_F_ACKED).data;
    if (next.empty()) break;
    EXPECT_LE(next.size(), 100u);
    all += next;
  }
  EXPECT_EQ(all, built() + ".\r\n");
}

TEST_F(SmtpClient, TheWatchEndsADialogueWhoseServerNeverAnswersTheConnection) {
  start();
  conn->tcp_state = NET_SYN_SENT;  // no report comes
  EXPECT_TRUE(smtp_watch());
  pc_timer_advance(SMTP_GREETING_TICKS - 1);
  EXPECT_TRUE(smtp_watch());
  EXPECT_EQ(status(), "");
  pc_timer_advance(1);
  EXPECT_FALSE(smtp_watch());
  EXPECT_EQ(status(), "No answer from server");
  EXPECT_FALSE(smtp_busy());
  EXPECT_EQ(report(NET_F_CONNECTED | NET_F_NEWDATA, "220 late\r\n").flags, NET_F_ABORT);  // answered at last: reset
  EXPECT_EQ(status(), "No answer from server");
}

TEST_F(SmtpClient, AnEarlierConnectionIsResetAndLeavesTheNewDialogueAlone) {
  start();
  NetConn* old = conn;
  reply("220 mx\r\n");
  report(NET_F_ABORT);  // the first dialogue ends
  start();
  ASSERT_NE(conn, old);
  EXPECT_EQ(report(NET_F_NEWDATA, "250 ok\r\n", old).flags, NET_F_ABORT);
  EXPECT_EQ(reply("220 again\r\n"), kEhlo);
}

}  // namespace
