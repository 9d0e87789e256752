// The message as it goes out: the envelope's addresses, the headers, and the
// text rows as lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail_fixture.h"

namespace {

using MailMessage = MailFixture;

// The first empty line ends the headers, so blank rows inside the text do not move the split.
std::string body_of(const std::string& message) { return message.substr(message.find("\r\n\r\n") + 4); }
// The name is searched with the line end before it, so it matches only at the start of a line. The
// message's very first header, Date, has none before it and cannot be found this way.
std::string header(const std::string& message, const std::string& name) {
  const std::size_t at = message.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "(none)";
  // The 4 are the line end before the name and the colon and space after it.
  const std::size_t from = at + name.size() + 4;
  // A line end followed by a space continues the header, so the search moves on to the next one.
  // The folds stay in the returned value, which is why expected values contain "\r\n ".
  std::size_t end = message.find("\r\n", from);
  while (message.compare(end, 3, "\r\n ") == 0) end = message.find("\r\n", end + 3);  // folded lines
  return message.substr(from, end - from);
}
// The list is packed: each address ends in a NUL and an empty string closes it, as in
// "b@x\0c@x\0\0". The step of length plus one lands on the next address or on that end.
std::vector<std::string> recipients() {
  std::vector<std::string> all;
  for (const char* r = mail_envelope().recipients; *r != '\0'; r += std::strlen(r) + 1) all.emplace_back(r);
  return all;
}

TEST_F(MailMessage, TheEnvelopeTakesTheBareAddresses) {
  const struct {
    const char* sender;
    const char* to;
    const char* cc;
    const char* envelope_sender;  // null: refused, with `problem`
    std::vector<std::string> rcpts;
    const char* problem;
  } cases[] = {
      {"Ann <ann@example.org>", "bob@example.net", "", "ann@example.org", {"bob@example.net"}, nullptr},
      {"  ann@example.org  ", " <bob@x.net> ", "c@x.net,d@x.net", "ann@example.org", {"bob@x.net", "c@x.net", "d@x.net"}, nullptr},
      {"a@x.org", "\"Doe, Jo\" <jo@x.net>, ,b@x", "", "a@x.org", {"jo@x.net", "b@x"}, nullptr},  // a quoted comma, an empty item
      {"a@x.org", "Bob < bob@x.net >", "", "a@x.org", {"bob@x.net"}, nullptr},
      {"", "bob@x.net", "", nullptr, {}, "No sender address"},
      {"Ann <>", "bob@x.net", "", nullptr, {}, "No sender address"},
      {"a@x.org", " , ", "", nullptr, {}, "No recipient"},
      {"a@x.org", "", "cc@x.net", "a@x.org", {"cc@x.net"}, nullptr},
      // A comma in a display name before an address in angle brackets does not split.
      {"Doe, John <jd@x.net>", "Doe, John <bob@example.net>", "Example, Ann <ann@x.org>, c@x.net", "jd@x.net",
       {"bob@example.net", "ann@x.org", "c@x.net"}, nullptr},
      // Bare and named addresses mixed, in both orders: two recipients each.
      {"a@x.org", "a@b.net, Doe <d@e.net>", "", "a@x.org", {"a@b.net", "d@e.net"}, nullptr},
      {"a@x.org", "Doe <d@e.net>, a@b.net", "Ann <ann@x.org>,c@x.net", "a@x.org", {"d@e.net", "a@b.net", "ann@x.org", "c@x.net"}, nullptr},
      {"a@x.org", "bob@example.net, dav", "", nullptr, {}, "Not an address: dav"},
      {"a@x.org", "dav, bob@example.net", "", nullptr, {}, "Not an address: dav"},
      {"a@x.org", "b@x", "Carl <carl@>", nullptr, {}, "Not an address: carl@"},
      {"a@x.org", "@x.net", "", nullptr, {}, "Not an address: @x.net"},
      {"ann", "bob@x.net", "", nullptr, {}, "Not an address: ann"},
      // Semicolons separate as commas do; two addresses with only a space
      // between are not one address.
      {"a@x.org", "Bob <b@x.net>; c@x.net;Doe; Jo <jo@x.net>", "", "a@x.org", {"b@x.net", "c@x.net", "jo@x.net"}, nullptr},
      {"a@x.org", "b@x.net c@x.net", "", nullptr, {}, "Not an address: b@x.net c@x.net"},
      {"a@x.org", "Bob <b@x .net>", "", nullptr, {}, "Not an address: b@x .net"},
      // Nothing may follow an address in brackets: it would be lost.
      {"a@x.org", "Carl <c@x.org> Dora <d@x.org>", "", nullptr, {}, "Not an address: Carl <c@x.org> Dora <d"},
      {"a@x.org", "Carl <c@x.org>  , d@x.org", "", "a@x.org", {"c@x.org", "d@x.org"}, nullptr},
      // The sender's domain must be one that can be reached.
      {"ann@example", "b@x.net", "", nullptr, {}, "Sender's domain has no dot"},
      {"ann@example.", "b@x.net", "", nullptr, {}, "Sender's domain has no dot"},
      {"ann@[10.0.0.1]", "b@x", "", "ann@[10.0.0.1]", {"b@x"}, nullptr},
  };
  for (const auto& c : cases) {
    set(mail_sender, c.sender);
    set(mail_to, c.to);
    set(mail_cc, c.cc);
    const char* problem = mail_envelope_build();
    if (c.problem != nullptr) {
      EXPECT_STREQ(problem, c.problem) << c.sender << " / " << c.to;
      continue;
    }
    ASSERT_EQ(problem, nullptr) << c.sender << " / " << c.to;
    EXPECT_STREQ(mail_envelope().sender, c.envelope_sender);
    EXPECT_EQ(recipients(), c.rcpts) << c.to << " / " << c.cc;
  }
}

// An address beyond ASCII goes into the envelope in UTF-8, noted, with the
// status that names it (as typed) should the server not take it; a name
// beyond ASCII alone is no such address.
TEST_F(MailMessage, AnAddressBeyondAsciiIsNotedWithTheStatusThatNamesIt) {
  const struct {
    const char* sender;
    const char* to;
    const char* envelope_sender;
    std::vector<std::string> rcpts;
    const char* status;  // null: no address beyond ASCII
  } cases[] = {
      {"J\x81rgen <j\x81rgen@x.de>", "bob@x.net", "j\xC3\xBCrgen@x.de", {"bob@x.net"}, "Not an address: j\x81rgen@x.de"},
      {"a@x.org", "b@x.net, M\x81ller <m\x81ller@x.de>, \x9B@x.de", "a@x.org",
       {"b@x.net", "m\xC3\xBCller@x.de", "\xC2\xA2@x.de"}, "Not an address: m\x81ller@x.de"},
      {"J\x81rgen <j@x.de>", "Gr\x81\xE1 <g@x.de>", "j@x.de", {"g@x.de"}, nullptr},
  };
  for (const auto& c : cases) {
    set(mail_sender, c.sender);
    set(mail_to, c.to);
    ASSERT_EQ(mail_envelope_build(), nullptr) << c.to;
    EXPECT_STREQ(mail_envelope().sender, c.envelope_sender);
    EXPECT_EQ(recipients(), c.rcpts) << c.to;
    EXPECT_EQ(mail_envelope().utf8_address, c.status != nullptr) << c.to;
    if (c.status != nullptr) {
      EXPECT_STREQ(mail_utf8_address_status(), c.status);
    }
  }
}

TEST_F(MailMessage, TheRowsGoOutAsLinesAsTyped) {
  row(0, "Hello   ");
  row(2, ".start");
  row(3, ".");
  row(4, std::string(MAIL_TEXT_COLUMNS, 'w'));
  row(5, " indented");
  EXPECT_EQ(body_of(message()), "Hello\r\n\r\n..start\r\n..\r\n" + std::string(MAIL_TEXT_COLUMNS, 'w') +
                                    "\r\n indented\r\n");
  body("last\n\n  \n");  // empty rows and rows of spaces at the end are dropped
  EXPECT_EQ(body_of(message()), "last\r\n");
  clear_fields();
  set(mail_sender, "a@x.org");
  set(mail_to, "b@x");
  EXPECT_EQ(body_of(message()), "");  // nothing typed: no lines at all
}

// A text far longer than the rows in view goes out whole, each paragraph in
// the rows the text area lays it out in: broken at its last space within the
// width, a word longer than a row cut, every line within the width.
TEST_F(MailMessage, ALongTextGoesOutWholeInTheRowsOfTheTextArea) {
  std::string typed, expected;
  for (int i = 0; i < 200; ++i) {
    const std::string line = "Line " + std::to_string(1000 + i) + ".";
    typed += line + "\n";
    expected += line + "\r\n";
  }
  const std::string paragraph = "alpha beta gamma delta epsilon zeta eta theta iota kappa " + std::string(40, 'x') + " end";
  typed += paragraph;
  expected += "alpha beta gamma delta epsilon zeta\r\neta theta iota kappa\r\n" + std::string(36, 'x') +
              "\r\nxxxx end\r\n";
  body(typed);
  EXPECT_EQ(body_of(message()), expected);

  // The store's whole size, in characters beyond ASCII: nothing is cut.
  body(std::string(MAIL_BODY_SIZE, '\xC4'));
  const std::string full = body_of(message());
  EXPECT_EQ(full.size(), MAIL_BODY_SIZE * 3 + (MAIL_BODY_SIZE + 35) / 36 * 2);
  EXPECT_EQ(full.substr(full.size() - 5), "\xE2\x94\x80\r\n");
}

TEST_F(MailMessage, HeadersSayWhoWhenAndWhatWithTextBeyondAsciiEncoded) {
  set(mail_cc, "Carl <carl@example.com>");
  set(mail_subject, "Lunch");
  row(0, "plain");
  const std::string m = message();
  // A match at position 0 says that Date opens the message. The zone is written after the clock's
  // time and does not shift it.
  EXPECT_EQ(m.rfind("Date: Thu, 31 Dec 2026 13:05:07 +0100\r\n", 0), 0u);
  EXPECT_EQ(header(m, "From"), "Ann Example <ann@example.org>");
  EXPECT_EQ(header(m, "To"), "bob@example.net");
  EXPECT_EQ(header(m, "Cc"), "Carl <carl@example.com>");
  EXPECT_EQ(header(m, "Subject"), "Lunch");
  EXPECT_EQ(header(m, "MIME-Version"), "1.0");
  EXPECT_EQ(header(m, "Content-Type"), "text/plain; charset=us-ascii");
  EXPECT_EQ(header(m, "Content-Transfer-Encoding"), "7bit");
  const std::string id = header(m, "Message-ID");
  EXPECT_EQ(id.front(), '<');
  // The part after the @ is the domain of the sender's address.
  EXPECT_NE(id.find("@example.org>"), std::string::npos);
  // The fields are the same as before, so the difference cannot come from the content.
  EXPECT_NE(header(message(), "Message-ID"), id);  // every message its own

  set(mail_cc, "");
  EXPECT_EQ(header(message(), "Cc"), "(none)");

  // Code page 437 beyond ASCII: UTF-8 in the body, encoded words in headers,
  // a bare address left as it stands. 0x81 is u with diaeresis, 0xE1 sharp s.
  set(mail_subject, "f\x81r Stra\xE1" "e und Weg nach Hause, bitte");
  set(mail_to, "J\x81rgen <j@x.net>, k@x.net");
  // row() overwrites only as many cells as its text has; these five bytes cover "plain" exactly,
  // and a shorter text would leave its tail.
  row(0, "Gr\x81\xE1" "e");
  const std::string u = message();
  EXPECT_EQ(body_of(u), "Gr\xC3\xBC\xC3\x9F" "e\r\n");
  EXPECT_EQ(header(u, "Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(header(u, "Content-Transfer-Encoding"), "8bit");
  // Only the name is encoded, as mail programs do not look for an address inside an encoded word.
  // "Jürgen" is 7 bytes in UTF-8, hence 12 Base64 characters with two for padding.
  EXPECT_EQ(header(u, "To"), "=?UTF-8?B?SsO8cmdlbg==?= <j@x.net>,\r\n k@x.net");
  // Twelve characters a word, folded between words.
  EXPECT_EQ(header(u, "Subject"),  // "für Straße u", "nd Weg nach ", "Hause, bitte"
            "=?UTF-8?B?ZsO8ciBTdHJhw59lIHU=?=\r\n =?UTF-8?B?bmQgV2VnIG5hY2gg?=\r\n =?UTF-8?B?SGF1c2UsIGJpdHRl?=");
  EXPECT_EQ(header(u, "From"), "Ann Example <ann@example.org>");  // ASCII: as typed
}

TEST_F(MailMessage, DisplayNamesWithSpecialsGoOutQuoted) {
  const struct {
    const char* typed;
    const char* header;
  } cases[] = {
      {"Doe, John <bob@example.net>", "\"Doe, John\" <bob@example.net>"},
      {"\"Doe, Jo\" <jo@x.net>,b@x.net", "\"Doe, Jo\" <jo@x.net>, b@x.net"},  // quoted already: as typed
      {"J. R. \"Bob\" <b@x.net>", "\"J. R. \\\"Bob\\\"\" <b@x.net>"},
      {"Bob Smith <b@x.net>", "Bob Smith <b@x.net>"},
  };
  for (const auto& c : cases) {
    set(mail_to, c.typed);
    EXPECT_EQ(header(message(), "To"), c.header) << c.typed;
  }
  set(mail_sender, "Example, Ann <ann@example.org>");
  EXPECT_EQ(header(message(), "From"), "\"Example, Ann\" <ann@example.org>");
}

TEST_F(MailMessage, ControlCodesTypedBecomeSpacesSoNoHeaderOrCommandCanBeAdded) {
  set(mail_subject, "a\rBcc: x@evil\nb");
  set(mail_to, "bob@x.net\r\nDATA");
  row(0, "one\r.\x01two");  // the store's line break is its own; no other control code stays
  const std::string m = message();
  EXPECT_EQ(header(m, "Subject"), "a Bcc: x@evil b");
  EXPECT_EQ(m.find("\r\nBcc"), std::string::npos);
  EXPECT_EQ(body_of(m), "one . two\r\n");
  EXPECT_EQ(recipients(), std::vector<std::string>{"bob@x.net  DATA"});
}

// TZ counts hours west of Greenwich as positive, mail dates those east, so the sign turns round:
// UTC-05:30 becomes +0530. Minutes may be missing, but another zone name or a one-digit hour is
// not read and gives "-0000", the mark for an unknown offset, as does an unset TZ.
TEST_F(MailMessage, TheZoneComesFromTz) {
  const struct {
    const char* tz;  // null: not set
    const char* zone;
  } cases[] = {
      {"UTC-01:00", "+0100"}, {"UTC+05:00", "-0500"}, {"UTC+00:00", "+0000"}, {"UTC-05:30", "+0530"},
      {"UTC+03", "-0300"},    {nullptr, "-0000"},     {"CET-1", "-0000"},     {"UTC-1:00", "-0000"},
  };
  for (const auto& c : cases) {
    // Clearing first removes the fixture's own TZ, so the null row really runs without one. The
    // variable is set before power-on, the order the fixture keeps too.
    pc_dos_env_clear();
    if (c.tz) pc_dos_env_set("TZ", c.tz);
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    const std::string m = message();
    EXPECT_EQ(m.substr(0, m.find("\r\n")), std::string("Date: Thu, 31 Dec 2026 13:05:07 ") + c.zone) << (c.tz ? c.tz : "unset");
  }
}

}  // namespace
