// The header's fields unfolded wherever the bytes were split, and header text
// as the screen shows it: encoded words, charsets, senders' names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/email/mime_header.h"

namespace {

// The fields of `bytes` as "name=value", read a byte at a time; "<END>" at
// the header's empty line, "<CUT>" after a value cut short.
std::vector<std::string> fields(const std::string& bytes) {
  MimeFieldReader reader;
  mime_field_reset(&reader);
  std::vector<std::string> seen;
  auto take = [&] {
    std::string f = std::string(reader.name, reader.name_len > MIME_NAME_MAX ? 0 : reader.name_len) + "=" +
                    std::string(reinterpret_cast<const char*>(reader.value), reader.value_len);
    seen.push_back(f + (reader.cut ? "<CUT>" : ""));
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const MimeFieldStep step = mime_field_byte(&reader, static_cast<std::uint8_t>(bytes[i]));
    if (step == MIME_FIELD_READY) {
      take();
      --i;  // the byte again
    } else if (step == MIME_FIELD_END) {
      seen.push_back("<END>");
      break;
    }
  }
  if (mime_field_finish(&reader)) take();
  return seen;
}

TEST(MimeHeader, FieldsAreUnfoldedAndHandedOnWhole) {
  const struct {
    std::string bytes;
    std::vector<std::string> seen;
  } cases[] = {
      {"From: Ann <ann@example.org>\r\nSubject: Hi\r\n\r\nbody", {"From=Ann <ann@example.org>", "Subject=Hi", "<END>"}},
      {"Subject: a long\r\n subject\r\n\tfolded\r\n\r\n", {"Subject=a long subject\tfolded", "<END>"}},
      {"Subject:Hi\n\n", {"Subject=Hi", "<END>"}},
      {"Subject :  x \r\n\r\n", {"Subject=x ", "<END>"}},  // white space before the colon (an old form)
      {"no colon here\r\nTo: bob\r\n\r\n", {"To=bob", "<END>"}},
      {" stray fold\r\nTo: bob\r\n\r\n", {"To=bob", "<END>"}},
      {"\r\n", {"<END>"}},
      {"To: bob\r\nCc: carl", {"To=bob", "Cc=carl"}},  // cut off: the last field whole too
      {"To: bob\r\n", {"To=bob"}},
      {"Subject: " + std::string(400, 'x') + "\r\n\r\n", {"Subject=" + std::string(MIME_VALUE_MAX, 'x') + "<CUT>", "<END>"}},
      {std::string(100, 'N') + ": v\r\nTo: t\r\n\r\n", {"=v", "To=t", "<END>"}},  // a name too long matches nothing
  };
  for (const auto& c : cases) EXPECT_EQ(fields(c.bytes), c.seen) << c.bytes;
}

std::string shown(const std::string& in, std::uint16_t size = 200) {
  std::vector<char> out(size + 1, '#');
  const std::uint16_t n = mime_header_text(reinterpret_cast<const std::uint8_t*>(in.data()),
                                           static_cast<std::uint16_t>(in.size()), out.data(), size);
  EXPECT_EQ(out[n], '\0') << in;
  EXPECT_EQ(out[size], '#') << in;  // nothing written past the end
  return std::string(out.data(), n);
}

TEST(MimeHeader, EncodedWordsAreDecodedToTheScreensCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Plain subject", "Plain subject"},
      {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Gr\x81\xE1" "e aus K\x94ln"},
      {"=?UTF-8?B?R3LDvMOfZQ==?=", "Gr\x81\xE1" "e"},
      {"=?iso-8859-1?q?caf=E9?=", "caf\x82"},
      {"=?windows-1252?Q?=80_5_=96_=93ok=94?=", "EUR 5 - \"ok\""},
      {"=?us-ascii?Q?a=E9b?=", "a?b"},
      {"=?utf-8*en?Q?=C3=A9?=", "\x82"},  // a language after the charset
      {"=?koi8-r?Q?abc?=", "abc"},       // a charset unknown here: its ASCII is shown
      // Adjacent words join, even in the middle of a character; a word and
      // text keep their space.
      {"=?utf-8?Q?K=C3?= =?utf-8?Q?=B6ln?=", "K\x94ln"},
      {"=?utf-8?B?SGVs?=\r\n =?utf-8?B?bG8=?=", "Hello"},
      {"Re: =?utf-8?Q?K=C3=B6ln?= today", "Re: K\x94ln today"},
      {"=?utf-8?Q?a?= b =?utf-8?Q?c?=", "a b c"},
      // Malformed words are text as they came.
      {"=?utf-8?Q?bad=ZZ?=", "=?utf-8?Q?bad=ZZ?="},
      {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
      {"=?utf-8?B?R3L!?=", "=?utf-8?B?R3L!?="},
      {"=?utf-8?Q?never ends", "=?utf-8?Q?never ends"},
      {"=?utf-8?Q?=C3?= x", "? x"},  // a character broken off
      {"=??Q?a?=", "=??Q?a?="},
      // Undeclared bytes: UTF-8 where they make it, else windows-1252.
      {"K\xC3\xB6ln", "K\x94ln"},
      {"K\xF6ln \x80", "K\x94ln EUR"},
      {"  spaced \t\r\n  out  ", "spaced out"},
      {"\xE2\x86\x92 arrow", "-> arrow"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.in), c.out) << c.in;
}

TEST(MimeHeader, TextLongerThanItsRoomStopsBeforeAStandIn) {
  EXPECT_EQ(shown("abcdef", 4), "abc");
  EXPECT_EQ(shown("ab\xE2\x82\xAC", 5), "ab");  // "EUR" would not fit whole
  EXPECT_EQ(shown("ab\xE2\x82\xAC" "c", 5), "ab");  // nor anything after it
  EXPECT_EQ(shown("=?utf-8?B?" + std::string(400, 'Q') + "?=", 20), "=?utf-8?B?QQQQQQQQQ");
}

TEST(MimeHeader, TheSenderIsItsDisplayNameElseItsAddress) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Ann Smith <ann@example.org>", "Ann Smith"},
      {"\"Smith, Ann\" <ann@example.org>", "Smith, Ann"},
      {"\"A \\\"Q\\\" B\" <q@example.org>", "A \"Q\" B"},
      {"=?utf-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>", "J\x81rgen M\x81ller"},
      {"<ann@example.org>", "ann@example.org"},
      {"  <ann@example.org>", "ann@example.org"},
      {"ann@example.org", "ann@example.org"},
      {"ann@example.org (Ann Smith)", "Ann Smith"},
      {"ann@example.org ()", "ann@example.org"},
      {"\"\" <x@example.org>", "x@example.org"},
      {"<unclosed@example.org", "unclosed@example.org"},
      {"\"never closed <x@example.org>", "\"never closed <x@example.org>"},  // as it came
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[MIME_SHOWN_MAX + 1];
    mime_header_from(reinterpret_cast<const std::uint8_t*>(c.in.data()), static_cast<std::uint16_t>(c.in.size()), out,
                     sizeof out);
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
}

TEST(MimeHeader, ASummaryKeepsTheSenderAndTheSubjectOfTopsOutput) {
  const std::string top =
      "Return-Path: <x@example.org>\r\nFROM: =?iso-8859-1?Q?Ren=E9?= <rene@example.fr>\r\n"
      "Subject: =?utf-8?B?w4ljb2xl?=\r\n =?utf-8?Q?_d'=C3=A9t=C3=A9?=\r\nX-Subject: no\r\n\r\n";
  MimeSummary summary;
  mime_summary_reset(&summary);
  MimeFieldReader reader;
  mime_field_reset(&reader);
  for (std::size_t i = 0; i < top.size(); ++i) {
    const MimeFieldStep step = mime_field_byte(&reader, static_cast<std::uint8_t>(top[i]));
    if (step == MIME_FIELD_READY) mime_summary_field(&summary, &reader), --i;
    if (step == MIME_FIELD_END) break;
  }
  EXPECT_STREQ(summary.from, "Ren\x82");
  EXPECT_STREQ(summary.subject, "\x90" "cole d'\x82t\x82");
}

}  // namespace
