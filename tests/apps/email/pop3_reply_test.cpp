// The POP3 reply reader: status lines, bodies ended by a dot alone with
// doubled dots undone, the same wherever the bytes were split.
#include <gtest/gtest.h>

#include <string>

#include "apps/email/pop3_reply.h"

namespace {

// What the reader says of `bytes` fed in pieces of `piece` bytes (0: whole),
// as text: "+OK(text)", "-ERR(text)", "BAD(text)", the body's bytes as they
// come and "<END>" at its end.
std::string read(const std::string& bytes, bool multi_line, std::size_t piece = 0) {
  Pop3Reply reply;
  pop3_reply_expect(&reply, multi_line);
  std::string seen;
  std::size_t fed = 0;
  while (fed < bytes.size()) {
    const std::size_t n = piece == 0 ? bytes.size() - fed : std::min(piece, bytes.size() - fed);
    for (std::size_t i = 0; i < n; ++i) {
      const Pop3Step step = pop3_reply_byte(&reply, static_cast<std::uint8_t>(bytes[fed + i]));
      const std::string text(reinterpret_cast<const char*>(reply.text), reply.text_len);
      if (step == POP3_OK) seen += "+OK(" + text + ")";
      if (step == POP3_ERR) seen += "-ERR(" + text + ")";
      if (step == POP3_BAD) seen += "BAD(" + text + ")";
      if (step == POP3_DATA) seen.append(reinterpret_cast<const char*>(reply.data), reply.data_len);
      if (step == POP3_END) seen += "<END>";
    }
    fed += n;
  }
  return seen;
}

TEST(Pop3Reply, StatusLinesAreJudgedAtTheirLineEnd) {
  const struct {
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n",
       "+OK(POP3 server ready <1896.697170952@dbc.mtview.ca.us>)"},
      {"+OK\r\n", "+OK()"},
      {"-ERR\n", "-ERR()"},  // a bare line feed ends a line too
      {"-ERR [AUTH] Authentication failed.\r\n", "-ERR([AUTH] Authentication failed.)"},
      {"+OK 2 320\r\n-ERR no such message\r\n", "+OK(2 320)-ERR(no such message)"},
      {"+OK ready", ""},  // no line end yet
      {"+OKAY\r\n", "BAD(+OKAY)"},
      {"+ok\r\n", "BAD(+ok)"},  // the status words are upper case
      {"220 smtp.example ESMTP\r\n", "BAD(220 smtp.example ESMTP)"},
      {"\r\n", "BAD()"},
      {"-ERR " + std::string(2000, 'x') + "\r\n+OK\r\n", "-ERR(" + std::string(POP3_TEXT_MAX, 'x') + ")+OK()"},
      {"+OK " + std::string(2000, 'x') + "\r\n", "+OK(" + std::string(POP3_TEXT_MAX, 'x') + ")"},
      {std::string(2000, 'x') + "\r\n", "BAD(" + std::string(POP3_TEXT_MAX, 'x') + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes, false), c.seen) << c.bytes;
}

TEST(Pop3Reply, ABodyEndsAtADotAloneAndLosesItsDoubledDots) {
  const struct {
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"+OK 120 octets\r\nSubject: hi\r\n\r\nText.\r\n.\r\n", "+OK(120 octets)Subject: hi\r\n\r\nText.\r\n<END>"},
      {"+OK\r\n.\r\n", "+OK()<END>"},  // an empty body
      {"+OK\r\n..\r\n...x\r\n.\r\n", "+OK().\r\n..x\r\n<END>"},
      {"+OK\r\n.x\r\n.\r\n", "+OK()x\r\n<END>"},  // an undoubled leading dot goes too
      {"+OK\r\na.\r\n .\r\n.\r\n", "+OK()a.\r\n .\r\n<END>"},  // a dot not at a line's start stays
      {"+OK\n1\n.\n", "+OK()1\n<END>"},
      {"+OK\r\n.\rx\r\n.\r\n", "+OK()\rx\r\n<END>"},
      {"+OK\r\nline\r\n", "+OK()line\r\n"},  // the end has not come yet
      {"-ERR no such message\r\n+OK\r\n", "-ERR(no such message)+OK()"},  // no body after -ERR
      // The next reply is read as a status line alone until the next command's
      // reply is expected: its dot is no end.
      {"+OK\r\n.\r\n+OK\r\n.\r\n", "+OK()<END>+OK()BAD(.)"},
      {"+OK\r\n" + std::string(5000, 'y') + "\r\n.\r\n", "+OK()" + std::string(5000, 'y') + "\r\n<END>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.bytes, true), c.seen) << c.bytes;
    for (std::size_t piece : {1, 2, 3, 7}) EXPECT_EQ(read(c.bytes, true, piece), c.seen) << c.bytes << piece;
  }
}

TEST(Pop3Reply, StatGivesTheCountAndTheSize) {
  const struct {
    std::string line;
    bool ok;
    std::uint32_t count, size;
  } cases[] = {
      {"+OK 23 48213\r\n", true, 23, 48213},
      {"+OK 0 0\r\n", true, 0, 0},
      {"+OK 2 320 extra words\r\n", true, 2, 320},
      {"+OK 4294967295 1\r\n", true, 4294967295u, 1},
      {"+OK 4294967296 1\r\n", false, 0, 0},
      {"+OK 99999999999999999999 1\r\n", false, 0, 0},
      {"+OK 2\r\n", false, 0, 0},
      {"+OK 2  320\r\n", false, 0, 0},
      {"+OK x 320\r\n", false, 0, 0},
      {"+OK 2 320x\r\n", false, 0, 0},
      {"+OK\r\n", false, 0, 0},
  };
  for (const auto& c : cases) {
    Pop3Reply reply;
    pop3_reply_expect(&reply, false);
    Pop3Step step = POP3_MORE;
    for (char b : c.line) step = pop3_reply_byte(&reply, static_cast<std::uint8_t>(b));
    ASSERT_EQ(step, POP3_OK) << c.line;
    std::uint32_t count = 7, size = 7;
    EXPECT_EQ(pop3_stat_parse(&reply, &count, &size), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(count, c.count) << c.line;
      EXPECT_EQ(size, c.size) << c.line;
    }
  }
}

}  // namespace
