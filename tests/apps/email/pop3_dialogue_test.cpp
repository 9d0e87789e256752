// The POP3 dialogue against a server scripted in memory: the commands it
// sends, in order, and what it says at the end; the password never goes out
// on a connection that is not secure.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/email/pop3.h"

namespace {

struct Link {
  bool secure = false;
  std::string text;  // what the body reader showed
};

bool link_secure(void* context) { return static_cast<Link*>(context)->secure; }
void link_text(void* context, const char* text, std::uint8_t length) {
  static_cast<Link*>(context)->text.append(text, length);
}

using Script = std::vector<std::pair<std::string, std::string>>;  // a command and the server's reply

struct Exchange {
  std::vector<std::string> commands;
  std::string status;
  Pop3Outcome outcome;
  std::string text;
};

constexpr const char* CLOSE = "<close>";  // the script's reply that stands for the server closing

Pop3Dialogue dialogue;  // large: kept out of the stack

void send(Pop3Dialogue* d, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    pop3_receive(d, reinterpret_cast<const std::uint8_t*>(part.data()), static_cast<std::uint16_t>(part.size()));
  }
}

// The dialogue from `greeting` on: each command the client sends gets the
// script's next reply, given in pieces of `piece` bytes. When the client
// waits for TLS the handshake is made, securing the link or not.
Exchange run(Pop3Job job, std::uint32_t message, bool secure, const std::string& greeting, const Script& script,
        std::size_t piece = 1000, bool secure_after_handshake = true, const char* uid = "") {
  Link link;
  link.secure = secure;
  const Pop3Setup setup{"ann", "s3cret", link_secure, &link, MimeBodySink{link_text, nullptr, &link}};
  Exchange result;
  EXPECT_TRUE(pop3_begin(&dialogue, &setup, job, message));
  pop3_expect_uid(&dialogue, uid);
  send(&dialogue, greeting, piece);
  std::size_t next = 0;
  for (int guard = 0; guard < 100; ++guard) {
    const char* text = nullptr;
    const std::uint8_t n = pop3_command(&dialogue, &text);
    if (n == 0 && dialogue.stage == POP3_AT_TLS) {
      link.secure = secure_after_handshake;
      pop3_secured(&dialogue);
      continue;
    }
    if (n == 0) break;
    std::string command(text, n);
    EXPECT_EQ(command.substr(command.size() - 2), "\r\n");
    result.commands.push_back(command.substr(0, command.size() - 2));
    pop3_sent(&dialogue);
    if (next == script.size()) break;
    const std::string& reply = script[next++].second;
    if (reply == CLOSE) {
      pop3_closed(&dialogue);
      break;
    }
    send(&dialogue, reply, piece);
  }
  if (dialogue.outcome == POP3_OUTCOME_PENDING) pop3_closed(&dialogue);
  for (std::size_t i = 0; i < script.size() && i < result.commands.size(); ++i)
    EXPECT_EQ(result.commands[i], script[i].first);
  result.status = pop3_status(&dialogue);
  result.outcome = dialogue.outcome;
  result.text = link.text;
  return result;
}

std::string top_reply(int n) {
  return "+OK\r\nFrom: =?utf-8?Q?J=C3=BCrgen?= <j@example.de>\r\nSubject: Message " + std::to_string(n) +
         "\r\n..dotted: header\r\n\r\n.\r\n";
}

TEST(Pop3Dialogue, TheNewestSixAreListedNewestFirst) {
  Script script = {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK logged in\r\n"}, {"STAT", "+OK 8 9000\r\n"}};
  for (int n = 8; n >= 3; --n) {
    script.push_back({"TOP " + std::to_string(n) + " 0", top_reply(n)});
    script.push_back({"UIDL " + std::to_string(n), "+OK " + std::to_string(n) + " uid-" + std::to_string(n) + "\r\n"});
  }
  script.push_back({"QUIT", "+OK bye\r\n"});
  for (std::size_t piece : {1, 3, 1000}) {
    const Exchange r = run(POP3_JOB_LIST, 0, true, "+OK POP3 ready\r\n", script, piece);
    EXPECT_EQ(r.commands.size(), script.size());
    EXPECT_EQ(r.status, "Mailbox has 8 messages");
    ASSERT_EQ(dialogue.listed, POP3_LIST_MAX);
    for (int i = 0; i < POP3_LIST_MAX; ++i) {
      EXPECT_EQ(dialogue.numbers[i], static_cast<std::uint32_t>(8 - i));
      EXPECT_STREQ(dialogue.list[i].from, "J\x81rgen");
      EXPECT_EQ(std::string(dialogue.list[i].subject), "Message " + std::to_string(8 - i));
      EXPECT_EQ(std::string(dialogue.uids[i]), "uid-" + std::to_string(8 - i));
    }
  }
}

TEST(Pop3Dialogue, ThePasswordGoesOnlyOverTls) {
  // STLS first on a plain connection; bytes the server sent in the clear after
  // agreeing are not read as replies.
  const Exchange r = run(POP3_JOB_LIST, 0, false, "+OK ready\r\n",
                    {{"STLS", "+OK Begin TLS\r\n-ERR injected\r\n"},
                     {"USER ann", "+OK\r\n"},
                     {"PASS s3cret", "+OK\r\n"},
                     {"STAT", "+OK 1 10\r\n"},
                     {"TOP 1 0", "+OK\r\nSubject: one\r\n\r\n.\r\n"},
                     {"UIDL 1", "-ERR no unique-ids here\r\n"},
                     {"QUIT", "+OK\r\n"}});
  EXPECT_EQ(r.status, "Mailbox has 1 message");
  EXPECT_STREQ(dialogue.uids[0], "") << "a server without unique-ids still lists";
  EXPECT_STREQ(dialogue.list[0].subject, "one");

  const struct {
    const char* name;
    bool secure_after_handshake;
    Script script;
    std::vector<std::string> commands;
  } refusals[] = {
      {"no STLS", true, {{"STLS", "-ERR not supported\r\n"}, {"QUIT", "+OK\r\n"}}, {"STLS", "QUIT"}},
      {"a handshake that secured nothing", false, {{"STLS", "+OK\r\n"}}, {"STLS"}},
  };
  for (const auto& c : refusals) {
    const Exchange refused = run(POP3_JOB_LIST, 0, false, "+OK ready\r\n", c.script, 1000, c.secure_after_handshake);
    EXPECT_EQ(refused.commands, c.commands) << c.name;
    EXPECT_EQ(refused.status, "Server has no TLS; password not sent") << c.name;
  }
  // A user name or password that would end its command early never goes out.
  Link link;
  for (const char* bad : {"ann\r\nDELE 1", "", "x\n"}) {
    const Pop3Setup setup{"ann", bad, link_secure, &link, MimeBodySink{link_text, nullptr, &link}};
    EXPECT_FALSE(pop3_begin(&dialogue, &setup, POP3_JOB_LIST, 0)) << bad;
  }
}

TEST(Pop3Dialogue, EveryVerdictIsTheServersAndTheDialogueTakesItsLeave) {
  const struct {
    const char* name;
    Pop3Job job;
    std::string greeting;
    Script script;
    std::string status;
    const char* uid = "";  // the one listed for the message read or deleted
  } cases[] = {
      {"wrong password", POP3_JOB_LIST, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "-ERR [AUTH] Authentication failed.\r\n"}, {"QUIT", "+OK\r\n"}},
       "Login refused"},
      {"user refused", POP3_JOB_LIST, "+OK\r\n", {{"USER ann", "-ERR\r\n"}, {"QUIT", "+OK\r\n"}}, "Login refused"},
      {"empty mailbox", POP3_JOB_LIST, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"STAT", "+OK 0 0\r\n"}, {"QUIT", "+OK\r\n"}},
       "No messages"},
      {"two messages", POP3_JOB_LIST, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"STAT", "+OK 2 100\r\n"},
        {"TOP 2 0", top_reply(2)}, {"UIDL 2", "+OK 2 b\r\n"}, {"TOP 1 0", "+OK\r\nSubject: no end line"  "\r\n.\r\n"},
        {"UIDL 1", "+OK 1 a\r\n"}, {"QUIT", "+OK\r\n"}},
       "Mailbox has 2 messages"},
      {"a STAT that is no count", POP3_JOB_LIST, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"STAT", "+OK many\r\n"}, {"QUIT", "+OK\r\n"}},
       "Mail server error"},
      {"not a POP3 server", POP3_JOB_LIST, "220 smtp.example ESMTP\r\n", {{"QUIT", "+OK\r\n"}}, "Mail server error"},
      {"closed while listing", POP3_JOB_LIST, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"STAT", "+OK 3 100\r\n"}, {"TOP 3 0", CLOSE}},
       "Connection lost"},
      {"deleted", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"DELE 2", "+OK marked\r\n"}, {"QUIT", "+OK\r\n"}},
       "Message deleted"},
      {"closed before QUIT was answered", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"DELE 2", "+OK marked\r\n"}, {"QUIT", CLOSE}},
       "Connection lost; message not deleted"},
      {"QUIT refused", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"DELE 2", "+OK\r\n"}, {"QUIT", "-ERR some deleted messages not removed\r\n"}},
       "Message not deleted"},
      {"no such message", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"DELE 2", "-ERR no such message\r\n"}, {"QUIT", "+OK\r\n"}},
       "Message not deleted"},
      // Another client deleted messages since the list: the numbers moved.
      {"deleted, the message the one listed", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"UIDL 2", "+OK 2 XQ7\r\n"}, {"DELE 2", "+OK\r\n"},
        {"QUIT", "+OK\r\n"}},
       "Message deleted", "XQ7"},
      {"another message at that number", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"UIDL 2", "+OK 2 XQ8\r\n"}, {"QUIT", "+OK\r\n"}},
       "Mailbox changed; check mail again", "XQ7"},
      {"no message at that number any more", POP3_JOB_DELETE, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"UIDL 2", "-ERR no such message\r\n"},
        {"QUIT", "+OK\r\n"}},
       "Mailbox changed; check mail again", "XQ7"},
      {"another message to read", POP3_JOB_READ, "+OK\r\n",
       {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}, {"UIDL 2", "+OK 2 XQ\r\n"}, {"QUIT", "+OK\r\n"}},
       "Mailbox changed; check mail again", "XQ7"},
  };
  for (const auto& c : cases) {
    const Exchange r = run(c.job, 2, true, c.greeting, c.script, 1000, true, c.uid);
    EXPECT_EQ(r.commands.size(), c.script.size()) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(dialogue.stage, POP3_AT_FINISHED) << c.name;
  }
}

TEST(Pop3Dialogue, AMessageIsReadThroughTheBodyReaderAndKeptWhenCutShort) {
  const std::string message =
      "+OK 120 octets\r\nSubject: x\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nK\xC3\xB6ln\r\n..a dot\r\n.\r\n";
  const Script login = {{"USER ann", "+OK\r\n"}, {"PASS s3cret", "+OK\r\n"}};
  Script whole = login;
  whole.push_back({"RETR 5", message});
  whole.push_back({"QUIT", "+OK\r\n"});
  for (std::size_t piece : {1, 2, 1000}) {
    const Exchange r = run(POP3_JOB_READ, 5, true, "+OK\r\n", whole, piece);
    EXPECT_EQ(r.text, "K\x94ln\n.a dot\n");
    EXPECT_EQ(r.status, "Message read");
  }
  Script cut = login;
  cut.push_back({"RETR 5", message.substr(0, message.find("..a"))});
  cut.push_back({"", CLOSE});
  const Exchange r = run(POP3_JOB_READ, 5, true, "+OK\r\n", cut);
  EXPECT_EQ(r.text, "K\x94ln\n");
  EXPECT_EQ(r.status, "Connection lost; message cut short");
}

}  // namespace
