// Reading a message's body: the text shown, other parts named, an HTML-only
// message handed on, whatever the transfer encoding and the charset.
#include <gtest/gtest.h>

#include <string>

#include "apps/email/mime_body.h"

namespace {

struct Seen {
  std::string text;
  std::string html;
};

void seen_text(void* context, const char* text, std::uint8_t length) {
  static_cast<Seen*>(context)->text.append(text, length);
}
void seen_html(void* context, const std::uint8_t* bytes, std::uint16_t length) {
  static_cast<Seen*>(context)->html.append(reinterpret_cast<const char*>(bytes), length);
}

Seen read(const std::string& message, bool with_html = true) {
  Seen seen;
  static MimeBody body;
  mime_body_start(&body, MimeBodySink{seen_text, with_html ? seen_html : nullptr, &seen});
  for (char c : message) mime_body_byte(&body, static_cast<std::uint8_t>(c));
  mime_body_end(&body);
  return seen;
}

std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t line = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    if ((line += 4) == 76) out += "\r\n", line = 0;
  }
  return out + "\r\n";
}

const std::string MIXED_HEAD =
    "From: a@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b1\"\r\n\r\n"
    "This is a multi-part message in MIME format.\r\n";

TEST(MimeBody, TheTextIsDecodedFromItsEncodingAndCharset) {
  const struct {
    std::string message;
    std::string text;
  } cases[] = {
      {"Subject: x\r\n\r\nHello,\r\nworld.\r\n", "Hello,\nworld.\n"},
      {"Subject: x\n\nbare\nline feeds\n", "bare\nline feeds\n"},
      {"Content-Type: text/plain; charset=utf-8\r\n\r\nK\xC3\xB6ln \xE2\x82\xAC\r\n", "K\x94ln EUR\n"},
      {"Content-Type: text/plain\r\n\r\nK\xF6ln\r\n", "K\x94ln\n"},  // undeclared Latin bytes
      {"Content-Type: text/plain; charset=\"ISO-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "caf=E9 =3D 1 and a very long line that goes on=\r\n and on\r\n",
       "caf\x82 = 1 and a very long line that goes on and on\n"},
      {"Content-Transfer-Encoding: Quoted-Printable\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "=C3=\r\n=A9t=C3=A9\r\n",  // a character split by a soft line break
       "\x82t\x82\n"},
      {"Content-Transfer-Encoding: quoted-printable\r\n\r\na = b, 100=ZZ, end= \r\nx=\r\n", "a = b, 100=ZZ, endx"},
      {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64("Gr\xC3\xBC\xC3\x9F" "e\r\nzwei\r\n"),
       "Gr\x81\xE1" "e\nzwei\n"},
      {"Content-Transfer-Encoding: base64\r\n\r\nSGk=\r\nIQ==\r\n", "Hi!"},  // groups ended early
      {"Content-Transfer-Encoding: base64\r\n\r\nS!G@k", "Hi"},            // bytes outside the alphabet skipped
      {"Content-Type: text/plain; charset=utf-8\r\n\r\ncut \xC3", "cut ?"},  // the message ends mid-character
      {"Subject: no body", ""},
      {"Subject: x\r\n\r\n-- \r\nsignature\r\n--not a boundary\r\n", "-- \nsignature\n--not a boundary\n"},
  };
  for (const auto& c : cases) {
    const Seen seen = read(c.message);
    EXPECT_EQ(seen.text, c.text) << c.message;
    EXPECT_EQ(seen.html, "") << c.message;
  }
}

TEST(MimeBody, AMultipartShowsItsFirstTextAndNamesTheOtherParts) {
  const std::string pdf(49152, '\x25');
  const struct {
    std::string message;
    std::string text;
  } cases[] = {
      {MIXED_HEAD + "--=_b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the r\xC3\xA9port.\r\n"
                    "--=_b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                    "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(pdf) + "--=_b1--\r\nepilogue\r\n",
       "See the r\x82port.\n[attachment: report.pdf, application/pdf, 48 KB]\n"},
      // Alternatives: the plain one is read, the HTML one is the same again.
      {"Content-Type: multipart/alternative; boundary=alt\r\n\r\n--alt\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
       "--alt\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--alt--\r\n",
       "plain\n"},
      // Within a mixed one, with a file name in the extended form and a second text part.
      {MIXED_HEAD + "--=_b1\r\nContent-Type: multipart/alternative;\r\n boundary=\"inner\"\r\n\r\n"
                    "--inner\r\nContent-Type: text/plain\r\n\r\nhello\r\n--inner\r\nContent-Type: text/html\r\n\r\n<b>hello</b>\r\n"
                    "--inner--\r\n--=_b1\r\nContent-Type: image/png\r\nContent-Disposition: attachment;\r\n"
                    " filename*=utf-8''r%C3%A9sum%C3%A9.png\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(std::string(700, 'x')) + "--=_b1\r\nContent-Type: text/plain; name=\"=?utf-8?Q?n=C3=B6tes.txt?=\"\r\n\r\nabc\r\n--=_b1--\r\n",
       "hello\n[attachment: r\x82sum\x82.png, image/png, 700 bytes]\n[attachment: n\x94tes.txt, text/plain, 5 bytes]\n"},
      // A part that says it is an attachment is named even as the first text.
      {MIXED_HEAD + "--=_b1\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\n1234\r\n--=_b1--\r\n",
       "[attachment: a.txt, text/plain, 6 bytes]\n"},
      // Cut off inside an attachment: named with what came.
      {MIXED_HEAD + "--=_b1\r\n\r\ntext\r\n--=_b1\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(std::string(3000, 'z')).substr(0, 2000),
       "text\n[attachment: application/zip, 1 KB]\n"},
      // An outer boundary closes an inner multipart left open.
      {MIXED_HEAD + "--=_b1\r\nContent-Type: multipart/related; boundary=r\r\n\r\n--r\r\n\r\nin\r\n--=_b1\r\n"
                    "Content-Type: application/octet-stream\r\n\r\n12\r\n--=_b1--\r\n",
       "in\n[attachment: application/octet-stream, 4 bytes]\n"},
      // A multipart with no boundary is named whole.
      {"Content-Type: multipart/mixed\r\n\r\nabc\r\n", "[attachment: multipart/mixed, 5 bytes]\n"},
      // A boundary line longer than any boundary may be, and one that is nearly it, are content.
      {MIXED_HEAD + "--=_b1\r\n\r\n--" + std::string(200, '-') + "\r\n--=_b1x\r\n--=_b1 \r\nnext\r\n--=_b1--\r\n",
       "--" + std::string(200, '-') + "\n--=_b1x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.message).text, c.text) << c.message;
}

TEST(MimeBody, MultipartsNestedTooDeepAreNamed) {
  std::string message = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
  for (int level = 1; level <= MIME_DEPTH_MAX; ++level)
    message += "--b" + std::to_string(level - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
               std::to_string(level) + "\r\n\r\n";
  message += "--b4\r\n\r\ndeep\r\n--b4--\r\n--b0--\r\n";
  EXPECT_EQ(read(message).text, "[attachment: multipart/mixed, 22 bytes]\n");
}

TEST(MimeBody, AnHtmlOnlyMessageIsHandedOnDecoded) {
  const std::string message =
      "Content-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "<p>caf=E9</p>=\r\n<p>x</p>\r\n";
  const Seen seen = read(message);
  EXPECT_EQ(seen.text, "");
  EXPECT_EQ(seen.html, "<p>caf\xE9</p><p>x</p>\r\n");
  // Without an HTML reader it is named.
  EXPECT_EQ(read(message, false).text, "[attachment: text/html, 21 bytes]\n");
  // Inside a multipart too, when no text came first.
  const Seen part = read(MIXED_HEAD + "--=_b1\r\nContent-Type: text/html\r\n\r\n<i>a</i>\r\n--=_b1--\r\n");
  EXPECT_EQ(part.html, "<i>a</i>\r\n");
}

}  // namespace
