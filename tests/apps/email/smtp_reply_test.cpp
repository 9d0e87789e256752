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

}  // namespace
