// The HTTP response as servers send it, whole and in single bytes: the status
// line judged by its three digits, header names in any case, bare LF line
// ends, over-long header lines, content types, redirects and their Location,
// and the validator a Range request for the rest sends back as If-Range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "apps/desktop/sysmenu.h"
#include "net/net.h"
#include "apps/browser/page/page_fixture.h"

namespace {

class HttpResponse : public PageTest {
 public:
  // Redirects open connections: every test starts with all records free.
  HttpResponse() {
    net_init();
    http_client_reset(&browser_http_reader, SYSMENU_HOME_PAGE);
  }

  // The response fed whole (piece 0) or in pieces of `piece` bytes, then the
  // server's close unless the client ended the transfer first. True when
  // the body was complete before the close.
  static bool receive(const std::string& text, std::size_t piece) {
    page_line_count = 0;
    return receive_on_page(text, piece);
  }
  // The same on the page as it is (Down keeps the line count).
  static bool receive_on_page(const std::string& text, std::size_t piece = 0) {
    // The request for http://10.0.0.1/dir/page has been sent.
    std::strcpy(http_client.host, "10.0.0.1");
    http_client.port = 80;
    std::strcpy(http_client.path, "/dir/page");
    browser_on_request_sent();
    http_begin_response();
    std::string copy = text;
    auto* bytes = reinterpret_cast<std::uint8_t*>(copy.data());
    if (piece == 0) piece = copy.size();
    for (std::size_t at = 0; at < copy.size(); at += piece) {
      const auto n = static_cast<std::uint16_t>(std::min(piece, copy.size() - at));
      const std::uint8_t result = http_receive(bytes + at, n);
      if (result == HTTP_RX_DONE) return true;
      if (result != HTTP_RX_MORE) return false;
    }
    http_receive(nullptr, 0);
    return false;
  }
};

TEST_F(HttpResponse, DocumentsAreShownWhateverTheServersHeadersLookLike) {
  const std::string cookie(600, 'c');
  const struct {
    std::string response;
    std::uint8_t status_class;
    const char* type;
    const char* charset;
    const char* page;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n<b>body</b>", HTTP_CLASS_OK,
       "text/html", "iso-8859-1", "body"},
      {"HTTP/1.0 200 OK\r\ncontent-type:text/html\r\n\r\nlower", HTTP_CLASS_OK, "text/html", "", "lower"},
      {"HTTP/1.1 200 OK\r\nCONTENT-TYPE: \t TEXT/HTML ; Charset=\"utf-8\"\r\n\r\nx", HTTP_CLASS_OK, "TEXT/HTML",
       "utf-8", "x"},
      {"HTTP/1.0 200 OK\nContent-Type: text/html\n\nbare LF", HTTP_CLASS_OK, "text/html", "", "bare LF"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: " + cookie + "\r\nContent-Type: text/html\r\n\r\nafter a long header",
       HTTP_CLASS_OK, "text/html", "", "after a long header"},
      {"HTTP/1.1 404 Not Found\r\n\r\nmissing", HTTP_CLASS_OTHER, "", "", "missing"},
      {"HTTP/1.1 200\r\n\r\nno reason", HTTP_CLASS_OK, "", "", "no reason"},
      {"HTTP/1.1 301 Moved\r\n\r\nno Location", HTTP_CLASS_OTHER, "", "", "no Location"},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nkeep  two\nlines", HTTP_CLASS_OK, "text/plain", "",
       "keep  two\nlines"},
  };
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    for (const auto& c : cases) {
      receive(c.response, piece);
      EXPECT_EQ(http_client.status_class, c.status_class) << c.response;
      EXPECT_STREQ(http_content_type(), c.type) << c.response;
      EXPECT_STREQ(http_charset(), c.charset) << c.response;
      EXPECT_EQ(text(), c.page) << c.response << " in pieces of " << piece;
      EXPECT_STREQ(browser_status(), "Done.") << c.response;
    }
  }
}

TEST_F(HttpResponse, RedirectsAreResolvedAgainstThePageAndOpenedAtTheEndOfTheHeaders) {
  const std::string long_location(120, 'l');
  const std::string huge_location(300, 'l');
  const std::string long_opened = "http://10.0.0.1/" + long_location;
  // The longest Location a header line holds (188 characters), and one more.
  const std::string line_full(187, 'f');
  const std::string line_full_opened = "http://10.0.0.1/" + line_full;
  const struct {
    std::string response;
    const char* opened;  // the address entry afterwards; null: unchanged
    const char* status;
  } cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: next.html\r\n\r\nbody not shown", "http://10.0.0.1/dir/next.html",
       "Connecting..."},
      {"HTTP/1.1 301\r\nlocation:/top\r\n\r\n", "http://10.0.0.1/top", "Connecting..."},
      {"HTTP/1.0 303 See Other\nLocation: http://10.0.0.9:8080/x#f\n\n", "http://10.0.0.9:8080/x", "Connecting..."},
      {"HTTP/1.1 307 Temporary\r\nLocation: //10.0.0.5/\r\n\r\n", "http://10.0.0.5/", "Connecting..."},
      {"HTTP/1.1 308 Permanent\r\nLocation: ?q=1\r\n\r\n", "http://10.0.0.1/dir/page?q=1", "Connecting..."},
      {"HTTP/1.1 302 Found\r\nLocation: ftp://10.0.0.1/\r\n\r\n", nullptr, "Only http(s):// pages can be opened."},
      {"HTTP/1.1 302 Found\r\nLocation: /" + long_location + "\r\n\r\n", long_opened.c_str(),
       "Connecting..."},  // longer than the old 100 characters: followed
      {"HTTP/1.1 302 Found\r\nLocation: /" + huge_location + "\r\n\r\n", nullptr, "Address too long."},
      {"HTTP/1.1 302 Found\r\nLocation: /" + line_full + "\r\n\r\n", line_full_opened.c_str(), "Connecting..."},
      {"HTTP/1.1 302 Found\r\nLocation: /" + line_full + "f\r\n\r\n", nullptr, "Address too long."},
      // Closed before the empty line: the Location seen is still followed.
      {"HTTP/1.1 302 Found\r\nLocation: /closed\r\n", "http://10.0.0.1/closed", "Connecting..."},
  };
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
    for (const auto& c : cases) {
      net_init();
      receive("HTTP/1.0 200 OK\r\n\r\n", 0);  // a document ends a row of redirects
      receive(c.response, piece);
      EXPECT_EQ(std::string(browser_entry_text), c.opened ? c.opened : "http://10.0.0.1/dir/page") << c.response;
      EXPECT_STREQ(browser_status(), c.status) << c.response;
      EXPECT_EQ(text(), "") << c.response;  // a redirect's body is never shown
    }
  }
}

TEST_F(HttpResponse, EightRedirectsInARowAreFollowedAndTheNinthIsNot) {
  receive("HTTP/1.0 200 OK\r\n\r\n", 0);
  for (int i = 1; i <= BROWSER_MAX_REDIRECTS + 1; ++i) {
    net_init();
    receive("HTTP/1.1 302 Found\r\nLocation: /r" + std::to_string(i) + "\r\n\r\n", 0);
    if (i <= BROWSER_MAX_REDIRECTS) {
      EXPECT_STREQ(browser_status(), "Connecting...") << i;
      EXPECT_EQ(std::string(browser_entry_text), "http://10.0.0.1/r" + std::to_string(i));
    }
  }
  EXPECT_STREQ(browser_status(), "Too many redirects.");
}

TEST_F(HttpResponse, WhatIsNotAPageEndsTheTransfer) {
  const struct {
    std::string response;
    const char* status;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n\x89PNG", "Not a text page."},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n\r\nPK", "Not a text page."},
      {"HTTP/0.9 200 OK\r\n\r\nold", "Connection reset by peer"},
      {"SSH-2.0-OpenSSH\r\n", "Connection reset by peer"},
      {"", "No content."},                 // closed before a status line: an empty document
      {"HTTP/1.1 302 Fo", "No content."},  // the status line never ended: no earlier redirect repeats
  };
  for (const auto& c : cases) {
    receive(c.response, 0);
    EXPECT_STREQ(browser_status(), c.status) << c.response;
    EXPECT_EQ(text(), "") << c.response;
  }
}

TEST_F(HttpResponse, TheBodyEndsWhereItsFramingSaysWhateverTheConnectionDoes) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    std::string response;
    bool complete;  // known complete before the server's close
    const char* page;
    const char* status;
    std::uint32_t from = 0;  // the body was asked for from this byte: the whole page came, what was read is skipped
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello worldNOT SHOWN", true, "hello world", "Done."},
      {"HTTP/1.1 200 OK\r\ncontent-length:  11 \r\n\r\nhello world", true, "hello world", "Done."},
      {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nhello world", false, "hello world", "Page cut short."},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nby the close", false, "by the close", "Done."},
      {chunked + "5;name=\"v\"\r\nhello\r\n6\r\n world\r\n0\r\nExpires: never\r\n\r\nNOT SHOWN", true, "hello world",
       "Done."},
      {chunked + "B\nhello world\n0\n\n", true, "hello world", "Done."},
      {chunked + "00005 \r\nhello\r\n0\r\n\r\n", true, "hello", "Done."},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true,
       "hello", "Done."},
      {chunked + "5\r\nhel", false, "hel", "Page cut short."},
      {chunked + "5\r\nhello\r\n", false, "hello", "Page cut short."},
      {chunked + "5\r\nhelloXX\r\n0\r\n\r\n", false, "hello", "Page cut short."},
      // The whole page for the rest of it: what was read is skipped.
      {"HTTP/1.1 200 OK\r\n\r\nhello world", false, "world", "Done.", 6},
      // A status line longer than the collector is judged by its beginning.
      {"HTTP/1.0 200 " + std::string(250, 'x') + "\r\n\r\nshown", false, "shown", "Done."},
  };
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
    for (const auto& c : cases) {
      http_client.range_from = c.from;
      EXPECT_EQ(receive(c.response, piece), c.complete) << c.response << " in pieces of " << piece;
      http_client.range_from = 0;
      EXPECT_EQ(text(), c.page) << c.response << " in pieces of " << piece;
      EXPECT_STREQ(browser_status(), c.status) << c.response << " in pieces of " << piece;
    }
  }
}

TEST_F(HttpResponse, NoContentAndCodedBodiesLeaveThePageShown) {
  const struct {
    std::string response;
    const char* status;
    std::uint32_t from = 0;  // the body was asked for from this byte on
  } cases[] = {
      {"HTTP/1.1 204 No Content\r\n\r\n", "No content."},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", "No content."},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "No content."},
      {"HTTP/1.0 200 OK\r\n\r\n", "No content."},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b", "Not a text page."},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Type: application/pdf\r\n\r\n%PDF", "Not a text page."},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n\x1f\x8b\r\n0\r\n\r\n", "Not a text page."},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello", "Page cut short."},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffff\r\nhello", "Page cut short."},
      // The whole page for its rest, ended before the byte the reader had reached: by the close, by its
      // length, by its last chunk, or empty.
      {"HTTP/1.1 200 OK\r\n\r\nhello world", "Page cut short.", 12},
      {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "Page cut short.", 12},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n", "Page cut short.", 12},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "Page cut short.", 12},
  };
  for (const auto& c : cases) {
    receive("HTTP/1.0 200 OK\r\n\r\nthe page before", 0);
    http_client.range_from = c.from;
    receive(c.response, 0);
    http_client.range_from = 0;
    EXPECT_STREQ(browser_status(), c.status) << c.response;
    EXPECT_EQ(text(), "the page before") << c.response;
  }
}

TEST_F(HttpResponse, TheRequestCarriesThePortOnlyWhenItIsNot80AndARangeOnlyWhenAsked) {
  std::uint8_t out[NET_BUF_SIZE];
  const std::string longest_tag = "\"" + std::string(HTTP_VALIDATOR_SIZE - 3, 't') + "\"";
  const struct {
    std::uint16_t port;
    std::uint32_t from;
    std::string validator;  // the page's, kept from its first answer
    const char* host_line;
    std::string range;
  } cases[] = {{80, 0, "", "Host: example.org\r\n", ""},
               {8080, 0, "", "Host: example.org:8080\r\n", ""},
               {65535, 0, "", "Host: example.org:65535\r\n", ""},
               {80, 1, "", "Host: example.org\r\n", "Range: bytes=1-\r\n"},
               {80, 30720, "", "Host: example.org\r\n", "Range: bytes=30720-\r\n"},
               {80, 999999999, "", "Host: example.org\r\n", "Range: bytes=999999999-\r\n"},
               // The validator goes only with a Range.
               {80, 0, "\"v1\"", "Host: example.org\r\n", ""},
               {80, 250, "\"v1\"", "Host: example.org\r\n", "Range: bytes=250-\r\nIf-Range: \"v1\"\r\n"},
               {8080, 250, "Tue, 15 Nov 1994 12:45:26 GMT", "Host: example.org:8080\r\n",
                "Range: bytes=250-\r\nIf-Range: Tue, 15 Nov 1994 12:45:26 GMT\r\n"},
               {80, 999999999, longest_tag, "Host: example.org\r\n",
                "Range: bytes=999999999-\r\nIf-Range: " + longest_tag + "\r\n"}};
  for (const auto& c : cases) {
    http_client.port = c.port;
    http_client.range_from = c.from;
    std::strcpy(http_client.validator, c.validator.c_str());
    std::strcpy(http_client.host, "example.org");
    std::strcpy(http_client.path, "/a?b=c");
    const std::string request(reinterpret_cast<char*>(out), http_build_request(out));
    EXPECT_EQ(request, std::string("GET /a?b=c HTTP/1.0\r\n") + c.host_line + "Accept-Encoding: identity\r\n" + c.range +
                           "Connection: close\r\nUser-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n");
    EXPECT_EQ(http_build_request(nullptr), request.size());
  }
  http_client.range_from = 0;
  http_client.validator[0] = '\0';
  // A form sent with POST: its body after the headers, with its type and length.
  http_client.method = "POST";
  http_client.body = "q=a+b&s=Go";
  const std::string post(reinterpret_cast<char*>(out), http_build_request(out));
  EXPECT_EQ(post, "POST /a?b=c HTTP/1.0\r\nHost: example.org\r\nAccept-Encoding: identity\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n"
                  "Connection: close\r\nUser-Agent: Pelorax/1.0 (IBM PC; http://pelorax.example.org/)\r\n\r\n"
                  "q=a+b&s=Go");
  http_client.method = http_client.body = nullptr;
}

// The validator sent as If-Range when the rest of the page is asked for:
// the first answer's strong ETag, else its Last-Modified date, as sent; none
// when it is weak only, absent, too long or not fit for a header line.
TEST_F(HttpResponse, TheRestOfAPageIsAskedForWithTheValidatorOfItsFirstAnswer) {
  std::uint8_t out[NET_BUF_SIZE];
  const std::string date = "Tue, 15 Nov 1994 12:45:26 GMT";
  const std::string longest_tag = "\"" + std::string(HTTP_VALIDATOR_SIZE - 3, 't') + "\"";
  const std::string too_long_tag = "\"" + std::string(HTTP_VALIDATOR_SIZE - 2, 't') + "\"";
  const std::string line_long_tag = "\"" + std::string(250, 't') + "\"";  // longer than a header line
  const struct {
    std::string headers;
    std::string if_range;  // the value sent, empty: no If-Range
  } cases[] = {
      {"ETag: \"abc-123\"\r\n", "\"abc-123\""},
      {"etag:  \t\"x\"  \r\n", "\"x\""},
      {"Last-Modified: " + date + "\r\n", date},
      {"Last-Modified: " + date + "\r\nETag: \"tag\"\r\n", "\"tag\""},  // a strong tag first
      {"ETag: W/\"weak\"\r\nLast-Modified: " + date + "\r\n", date},
      {"ETag: W/\"weak\"\r\n", ""},
      {"ETag:\r\n", ""},
      {"", ""},
      {"ETag: " + longest_tag + "\r\n", longest_tag},
      {"ETag: " + too_long_tag + "\r\n", ""},
      // A strong tag that was not kept is still the server's validator: no date is sent in its place.
      {"ETag: " + too_long_tag + "\r\nLast-Modified: " + date + "\r\n", ""},
      {"ETag: " + line_long_tag + "\r\nLast-Modified: " + date + "\r\n", ""},
      {"ETag: W/" + line_long_tag + "\r\nLast-Modified: " + date + "\r\n", date},
      // A CR inside the value would end the If-Range line early.
      {"ETag: \"a\rInjected: 1\"\r\n", ""},
      {"Last-Modified: Tue,\x01 15 Nov\r\n", ""},
      {"Last-Modified: " + std::string(HTTP_VALIDATOR_SIZE, 'd') + "\r\n", ""},
  };
  for (const auto& c : cases) {
    net_init();
    receive("HTTP/1.1 200 OK\r\n" + c.headers + "\r\n<body>the page", 1);
    ASSERT_TRUE(http_get_from("10.0.0.1", 80, false, "/dir/page", 250)) << c.headers;
    const std::string request(reinterpret_cast<char*>(out), http_build_request(out));
    const std::string expected = c.if_range.empty() ? "" : "If-Range: " + c.if_range + "\r\n";
    EXPECT_NE(request.find("\r\nRange: bytes=250-\r\n" + expected + "Connection: close\r\n"), std::string::npos)
        << c.headers << request;
    // A part keeps the validator for the next Range; a new page starts without one.
    receive_on_page("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 250-260/261\r\n\r\nmore", 0);
    ASSERT_TRUE(http_get_from("10.0.0.1", 80, false, "/dir/page", 254));
    const std::string again(reinterpret_cast<char*>(out), http_build_request(out));
    EXPECT_NE(again.find("\r\nRange: bytes=254-\r\n" + expected + "Connection: close\r\n"), std::string::npos)
        << c.headers << again;
    ASSERT_TRUE(http_get_from("10.0.0.1", 80, false, "/dir/page", 0));
    const std::string fresh(reinterpret_cast<char*>(out), http_build_request(out));
    EXPECT_EQ(fresh.find("Range"), std::string::npos) << c.headers << fresh;
    EXPECT_STREQ(http_client.validator, "") << c.headers;
  }
  http_cancel();
}

}  // namespace
