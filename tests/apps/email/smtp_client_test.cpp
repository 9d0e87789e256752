// The SMTP dialogue against a server played by hand: what goes out after each
// reply, and how every way of failing ends.
#include <gtest/gtest.h>

#include "mail_fixture.h"

namespace {

using SmtpClient = MailFixture;

// Greeting to DATA: the commands as they go out, one per reply.
void through_data(SmtpClient& t, const std::string& greeting = "220 mx ready\r\n") {
  EXPECT_EQ(t.reply(greeting), "HELO pelorax\r\n");
  EXPECT_EQ(t.reply("250 mx\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(t.reply("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(t.reply("250 ok\r\n"), "DATA\r\n");
}

// Covers the path that succeeds, one command per reply. The mere acknowledgment of HELO and a poll
// must bring out nothing new, since it is the server's reply that moves the dialogue on.
TEST_F(SmtpClient, SendsTheWholeDialogueAndIsDoneOnlyWhenTheServerTookTheMessage) {
  set(mail_cc, "Carl <carl@example.com>, dee@ex.com");
  row(0, "Hello");
  start();
  EXPECT_TRUE(report(NET_F_CONNECTED).data.empty());  // nothing before the greeting
  EXPECT_EQ(reply("220 mx ready\r\n"), "HELO pelorax\r\n");
  EXPECT_TRUE(report(NET_F_ACKED).data.empty());  // HELO acknowledged: its reply is awaited
  EXPECT_TRUE(report(NET_F_POLL).data.empty());
  EXPECT_EQ(reply("250 mx\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  // Three recipients make three RCPT TO commands, each sent after the 250 to the one before: bob,
  // then the two Cc addresses, Carl's without his display name and brackets.
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<carl@example.com>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "RCPT TO:<dee@ex.com>\r\n");
  EXPECT_EQ(reply("250 ok\r\n"), "DATA\r\n");
  // The 354 need not bring out the whole message at once, so what reply() returns is joined to
  // what drain() collects. The lone dot that ends the data is not part of built().
  std::string sent = reply("354 go ahead\r\n");
  sent += drain();
  EXPECT_EQ(sent, built() + ".\r\n");
  EXPECT_EQ(status(), "");  // not done before the verdict
  EXPECT_TRUE(smtp_busy());
  EXPECT_EQ(reply("250 queued as 1\r\n"), "QUIT\r\n");
  EXPECT_EQ(status(), "SMTP done");
  // The acknowledgment of QUIT is enough to close; no reply to it is waited for.
  EXPECT_EQ(report(NET_F_ACKED).flags, NET_F_CLOSE);
  EXPECT_FALSE(smtp_busy());
}

// The parser's state has to last from one segment to the next: a reply may be cut inside its code,
// after the code or between carriage return and line feed.
TEST_F(SmtpClient, RepliesAreJudgedWholeHoweverTheyAreSplit) {
  start();
  // A multi-line greeting in three segments: HELO only after its last line.
  EXPECT_TRUE(reply("220-mx.example ESMTP\r\n220-").empty());
  // The last line's code is split here, 22 now and 0 in the next segment, and must still be read
  // as 220.
  EXPECT_TRUE(reply("second line\r\n22").empty());
  EXPECT_EQ(reply("0 last\r\n"), "HELO pelorax\r\n");
  // A reply cut after its code, and one cut before its line feed.
  EXPECT_TRUE(reply("250").empty());
  EXPECT_EQ(reply(" mx\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_TRUE(reply("250 ok\r").empty());
  EXPECT_EQ(reply("\n"), "RCPT TO:<bob@example.net>\r\n");
  // Without NET_F_ACKED the command is not yet acknowledged, so it is handed over again. The two
  // digits still count: 25 here and 0 in the next segment make the 250 that releases DATA.
  EXPECT_EQ(report(NET_F_NEWDATA, "25").data, "RCPT TO:<bob@example.net>\r\n");  // still in flight: offered again
  EXPECT_EQ(reply("0 ok\r\n"), "DATA\r\n");
  EXPECT_EQ(status(), "");
}

// Each case plays its own stretch of dialogue and returns the flags of the last report. A 5xx
// reply gives "Message rejected" with its code, the 451 gives "Sending failed" with its code, and
// failures without a fitting reply give the bare "Sending failed."
TEST_F(SmtpClient, EveryRefusalAndFailureEndsWithItsStatusAndFreesTheClient) {
  struct Case {
    const char* what;
    // A plain function pointer will do because the lambdas capture nothing; the fixture comes in
    // as the argument.
    std::uint8_t (*run)(SmtpClient&);  // the handler's last answer
    const char* status;
    std::uint8_t answer;
  };
  const Case cases[] = {
      {"550 to RCPT TO", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         t.reply("250 mx\r\n");
         t.reply("250 ok\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "550 5.1.1 no such user\r\n").flags;
       }, "Message rejected (550)", NET_F_ABORT},
      {"554 to the end of data", [](SmtpClient& t) {
         through_data(t);
         t.reply("354 go\r\n");
         t.drain();
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "554 5.7.1 spam\r\n").flags;
       }, "Message rejected (554)", NET_F_ABORT},
      {"451 to MAIL FROM", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         t.reply("250 mx\r\n");
         // Both lines belong to one reply: the hyphen announces more, and the space after the
         // second 451 ends it.
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "451-try\r\n451 later\r\n").flags;
       }, "Sending failed (451)", NET_F_ABORT},
      {"554 greeting", [](SmtpClient& t) {
         return t.report(NET_F_NEWDATA, "554 go away\r\n").flags;
       }, "Message rejected (554)", NET_F_ABORT},
      {"a close after the greeting", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_CLOSE).flags;
       }, "Sending failed.", NET_F_CLOSE},
      {"a reset", [](SmtpClient& t) {
         through_data(t);
         return t.report(NET_F_ABORT).flags;
       }, "Sending failed.", NET_F_ABORT},
      {"the stack's time-out", [](SmtpClient& t) {
         return t.report(NET_F_TIMEDOUT).flags;
       }, "Sending failed.", 0},
      {"silence after DATA", [](SmtpClient& t) {
         through_data(t);
         t.report(NET_F_ACKED);
         // Ten ticks short of the limit a poll must leave the dialogue alone; the ten added next
         // reach SMTP_TIMEOUT_TICKS exactly. The early poll must not restart the count.
         pc_timer_advance(SMTP_TIMEOUT_TICKS - 10);
         EXPECT_EQ(t.report(NET_F_POLL).flags, 0) << "gave up early";
         pc_timer_advance(10);
         return t.report(NET_F_POLL).flags;
       }, "Sending failed.", NET_F_ABORT},
      {"a reply out of turn", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         // The first 250 answers HELO, but the second comes before the MAIL FROM it would answer
         // has gone out.
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "250 hi\r\n250 ahead\r\n").flags;
       }, "Sending failed.", NET_F_ABORT},
      {"354 where 250 belongs", [](SmtpClient& t) {
         t.reply("220 mx\r\n");
         return t.report(NET_F_ACKED | NET_F_NEWDATA, "354 what\r\n").flags;
       }, "Sending failed.", NET_F_ABORT},
      {"garbage", [](SmtpClient& t) {
         return t.report(NET_F_NEWDATA, "HTTP/1.0 400 Bad\r\n").flags;
       }, "Sending failed.", NET_F_ABORT},
  };
  for (const Case& c : cases) {
    // All cases share one fixture, so the client's state and the status line are cleared before
    // each; otherwise an earlier case's ending could pass for this one's.
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    start();
    const std::uint8_t flags = c.run(*this);
    EXPECT_EQ(status(), c.status) << c.what;
    EXPECT_EQ(flags & (NET_F_CLOSE | NET_F_ABORT), c.answer) << c.what;
    EXPECT_FALSE(smtp_busy()) << c.what;
    // Later reports of that connection change nothing; the next message starts afresh.
    report(NET_F_NEWDATA, "250 ok\r\n");
    EXPECT_EQ(status(), c.status) << c.what;
    net_init();
  }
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

// With no connection the handler gets no reports, so the time limit has to be noticed by
// smtp_watch(): still true one tick before the limit, false on reaching it.
TEST_F(SmtpClient, TheWatchEndsADialogueWhoseServerNeverAnswersTheConnection) {
  start();
  conn->tcp_state = NET_SYN_SENT;  // no report comes
  EXPECT_TRUE(smtp_watch());
  pc_timer_advance(SMTP_TIMEOUT_TICKS - 1);
  EXPECT_TRUE(smtp_watch());
  EXPECT_EQ(status(), "");
  pc_timer_advance(1);
  EXPECT_FALSE(smtp_watch());
  EXPECT_EQ(status(), "Sending failed.");
  EXPECT_FALSE(smtp_busy());
  // A handshake and greeting that arrive after the client gave up must not revive the dialogue or
  // alter its status.
  EXPECT_EQ(report(NET_F_CONNECTED | NET_F_NEWDATA, "220 late\r\n").flags, NET_F_ABORT);  // answered at last: reset
  EXPECT_EQ(status(), "Sending failed.");
}

TEST_F(SmtpClient, AnEarlierConnectionIsResetAndLeavesTheNewDialogueAlone) {
  start();
  NetConn* old = conn;
  reply("220 mx\r\n");
  report(NET_F_ABORT);  // the first dialogue ends
  start();
  // If both dialogues had the same record, the report below would belong to the new one and prove
  // nothing, so the test stops here.
  ASSERT_NE(conn, old);
  EXPECT_EQ(report(NET_F_NEWDATA, "250 ok\r\n", old).flags, NET_F_ABORT);
  EXPECT_EQ(reply("220 again\r\n"), "HELO pelorax\r\n");
}

}  // namespace
