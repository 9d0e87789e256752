// The reply parser: a reply counts when its last line is complete, wherever
// the bytes were split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/email/smtp.h"

namespace {

// The codes of the replies that `bytes` complete.
std::vector<int> replies(const std::string& bytes) {
  SmtpReplyParser parser;
  smtp_reply_reset(&parser);
  std::vector<int> codes;
  for (char c : bytes) {
    std::uint16_t code = 0;
    if (smtp_reply_byte(&parser, static_cast<std::uint8_t>(c), &code)) codes.push_back(code);
  }
  return codes;
}

TEST(SmtpReply, EachReplyCountsOnceAtItsLastLine) {
  const struct {
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"220 mail.example ESMTP\r\n", {220}},
      {"220-first\r\n220-second\r\n220 last\r\n", {220}},
      {"250\r\n", {250}},      // three digits and the line end
      {"250\n354 go\n", {250, 354}},  // bare line feeds
      {"220 ready", {}},       // no line end yet: not judged
      {"250-more", {}},
      {"hello\r\n", {0}},       // not a reply line: malformed
      {"25 short\r\n", {0}},
      {"250x\r\n", {0}},
      {"\r\n", {0}},
      {"220-a\r\nbogus\r\n", {0}},  // a broken line ends a multi-line reply as malformed
      {"550 " + std::string(2000, 'x') + "\r\n250 ok\r\n", {550, 250}},  // a line of any length
  };
  for (const auto& c : cases) EXPECT_EQ(replies(c.bytes), c.codes) << c.bytes;
}

// The extensions an EHLO reply's lines name: the first word of a 2xx line,
// in any case, alone or before its parameters.
TEST(SmtpReply, TheExtensionsOfAnEhloReplyAreItsLinesFirstWords) {
  const struct {
    std::string bytes;
    std::uint8_t extensions;
  } cases[] = {
      {"250-mx.example\r\n250-SIZE 10240000\r\n250 8BITMIME\r\n", SMTP_EXT_8BITMIME | SMTP_EXT_SIZE},
      {"250-mx\r\n250-8bitmime\r\n250 size\r\n", SMTP_EXT_8BITMIME | SMTP_EXT_SIZE},
      {"250 8BITMIME\r\n", 0},                // the first line is the server's name
      {"250-mx\r\n250-8BITMIMES\r\n250-SIZEX\r\n250 X8BITMIME\r\n", 0},
      {"250-mx\r\n250-SIZE" + std::string(1, '\0') + "x\r\n250 HELP\r\n", 0},  // a NUL ends no keyword
      {"250-mx\r\n250-" + std::string(300, 'S') + "\r\n250 SIZE\r\n", SMTP_EXT_SIZE},
      {"250-mx\r\n250-SMTPUTF8\r\n250 smtputf8\r\n", SMTP_EXT_SMTPUTF8},
      // Only the start of a keyword, and empty later lines, name nothing.
      {"250-mx\r\n250-8BIT\r\n250-SIZ\r\n250 SMTP\r\n", 0},
      {"250-mx\r\n250-\r\n250- \r\n250\r\n", 0},
      {"550-mx\r\n550 8BITMIME\r\n", 0},    // a refusal offers nothing
  };
  for (const auto& c : cases) {
    SmtpReplyParser parser;
    smtp_reply_reset(&parser);
    std::uint16_t code = 0;
    int ended = 0;
    for (char ch : c.bytes) ended += smtp_reply_byte(&parser, static_cast<std::uint8_t>(ch), &code);
    EXPECT_EQ(ended, 1) << c.bytes;
    EXPECT_EQ(parser.extensions, c.extensions) << c.bytes;
  }
}

// STARTTLS, and the methods the AUTH line names in either of its forms;
// methods on any other line, or before AUTH, name nothing.
TEST(SmtpReply, TheAuthLineNamesItsMethods) {
  constexpr std::uint8_t plain = SMTP_EXT_AUTH | SMTP_EXT_AUTH_PLAIN, login = SMTP_EXT_AUTH | SMTP_EXT_AUTH_LOGIN;
  const struct {
    std::string lines;  // after the server's first line
    std::uint8_t extensions;
  } cases[] = {
      {"250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n", SMTP_EXT_STARTTLS | plain | login},
      {"250-auth login plain\r\n250 HELP\r\n", plain | login},
      {"250-AUTH=LOGIN\r\n250 8BITMIME\r\n", login | SMTP_EXT_8BITMIME},  // the old form
      {"250 AUTH GSSAPI  DIGEST-MD5 CRAM-MD5 XOAUTH2 PLAIN\n", plain},          // long words and two spaces between
      {"250 AUTH CRAM-MD5\r\n", SMTP_EXT_AUTH},                             // AUTH, but no method in common
      {"250 AUTH\r\n", SMTP_EXT_AUTH},
      {"250-AUTHX PLAIN\r\n250-SIZE PLAIN LOGIN\r\n250 X-AUTH PLAIN\r\n", SMTP_EXT_SIZE},
      {"250 AUTH PLAINS LOGI\r\n", SMTP_EXT_AUTH},
      {"250 STARTTLSX\r\n", 0},
  };
  for (const auto& c : cases) {
    SmtpReplyParser parser;
    smtp_reply_reset(&parser);
    std::uint16_t code = 0;
    for (char ch : "250-mx.example\r\n" + c.lines) smtp_reply_byte(&parser, static_cast<std::uint8_t>(ch), &code);
    EXPECT_EQ(parser.extensions, c.extensions) << c.lines;
  }
}

}  // namespace

// The server's own text, for the user to read: that of the reply's last line,
// after the code, cut to what is kept, with what the screen cannot show as '?'.
TEST(SmtpReply, TheReplysTextIsThatOfItsLastLine) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"554 HELO [10.9.0.2]: address literals not accepted here\r\n", "HELO [10.9.0.2]: address literals not accepted here"},
      {"550-5.1.1 first line\r\n550 5.1.1 no such user\r\n", "5.1.1 no such user"},
      {"250\r\n", ""},
      {"550 tab\there \x01 and \xC3\xA9\n", "tab?here ? and ??"},
      {"550 " + std::string(200, 'x') + "\r\n", std::string(SMTP_TEXT_MAX, 'x')},
  };
  for (const auto& c : cases) {
    SmtpReplyParser parser;
    smtp_reply_reset(&parser);
    std::uint16_t code = 0;
    for (char b : c.bytes) smtp_reply_byte(&parser, static_cast<std::uint8_t>(b), &code);
    EXPECT_EQ(std::string(parser.text), c.text) << c.bytes;
  }
}
