// Address resolution: links, redirects and typed addresses as browsers take
// them, and the split into host, port and path that a request is made from.
#include <gtest/gtest.h>

#include <string>

#include "apps/browser/http/url.h"

namespace {

struct Resolved {
  std::uint8_t result;
  std::string address;
};

Resolved resolve(const char* base, const char* ref, std::uint16_t size = URL_ADDRESS_SIZE) {
  char out[URL_ADDRESS_SIZE + 50];
  const std::uint8_t result = url_resolve(base, ref, out, size);
  return {result, out};
}

TEST(UrlResolve, LinksOnAPageLeadWhereBrowsersGo) {
  const struct {
    const char* base;
    const char* ref;
    const char* expected;
  } cases[] = {
      {"http://h/dir/page1", "page2", "http://h/dir/page2"},
      {"http://h", "page2", "http://h/page2"},  // an address without a path has "/"
      {"http://h/", "", "http://h/"},
      {"http://h/a/b/c", "../d", "http://h/a/d"},
      {"http://h/a/b/c", "./d/./e", "http://h/a/b/d/e"},
      {"http://h/a/b/c", "../../../../x", "http://h/x"},  // no climbing above the root
      {"http://h/a/b/", "..", "http://h/a/"},
      {"http://h/a/b/c", ".", "http://h/a/b/"},
      {"http://h/a/b?x=1", "?q=2", "http://h/a/b?q=2"},
      {"http://h/a/b?x=1", "#top", "http://h/a/b?x=1"},  // a fragment is never sent
      {"http://h/a/b", "c#part", "http://h/a/c"},
      {"http://h/a/b", "/root/x?y", "http://h/root/x?y"},
      {"http://h/a/b", "/a/./b/../c", "http://h/a/c"},
      {"http://h/a/b", "//other.example/p", "http://other.example/p"},
      {"http://h/a/b", "//other.example", "http://other.example/"},
      {"http://h/a/b", "HTTP://Other.Example/P", "http://other.example/P"},  // host folded, path kept
      {"http://h/a/b", "  spaced.html  ", "http://h/a/spaced.html"},
      {"http://h/a/b", "a b\"c", "http://h/a/a%20b%22c"},  // a request line has no room for these
      {"http://h:8080/a/b", "c", "http://h:8080/a/c"},  // the port is kept for links
      {"http://h:8080/a/b", "/c", "http://h:8080/c"},
      {"http://h:8080/a/b", "//g/c", "http://g/c"},
      {"http://h/a", "http://g:80/x", "http://g/x"},  // the default port is not written
      {"http://h/a", "http://g:81", "http://g:81/"},
      {"http://h/a", "http://h:/x", "http://h/x"},  // an empty port is the default one
      {"http://h/a", "http:rel", "http://h/rel"},
      {"http://user@h/a", "b", "http://h/b"},
      {"http://h/a/b", "\x81?\x84", "http://h/a/%81?%84"},  // a page's bytes are the page's, unknown to us
  };
  for (const auto& c : cases) {
    const Resolved r = resolve(c.base, c.ref);
    EXPECT_EQ(r.result, URL_OK) << c.base << " + " << c.ref;
    EXPECT_EQ(r.address, c.expected) << c.base << " + " << c.ref;
  }
}

// A secure page's links, forms and <base> stay secure unless they name
// another scheme; each scheme's own port is left out of the address.
TEST(UrlResolve, KeepsOrChangesTheScheme) {
  const struct {
    const char* base;
    const char* ref;
    const char* resolved;
  } cases[] = {
      {"https://h/dir/page", "next.html", "https://h/dir/next.html"},
      {"https://h/dir/page", "/top?q=1", "https://h/top?q=1"},
      {"https://h/dir/page", "?q=2", "https://h/dir/page?q=2"},
      {"https://h:8443/a", "b", "https://h:8443/b"},
      {"https://h/", "//other.example/x", "https://other.example/x"},
      {"http://h/", "//other.example/x", "http://other.example/x"},
      {"http://h/", "https://h/secure", "https://h/secure"},
      {"https://h/", "http://h/plain", "http://h/plain"},
      {"http://h/", "https://h:443/", "https://h/"},
      {"http://h/", "https://h:80/", "https://h:80/"},
      {"https://h/", "http://h:443/", "http://h:443/"},
  };
  for (const auto& c : cases) {
    char out[URL_ADDRESS_SIZE];
    EXPECT_EQ(url_resolve(c.base, c.ref, out, sizeof out), URL_OK) << c.base << " + " << c.ref;
    EXPECT_STREQ(out, c.resolved) << c.base << " + " << c.ref;
  }
  UrlParts parts;
  ASSERT_EQ(url_split("https://h/x", &parts), URL_OK);
  EXPECT_TRUE(parts.secure);
  ASSERT_EQ(url_split("http://h/x", &parts), URL_OK);
  EXPECT_FALSE(parts.secure);
}

TEST(UrlResolve, RefusesOtherSchemesAndBrokenAddresses) {
  const struct {
    const char* base;
    const char* ref;
    std::uint8_t result;
  } cases[] = {
      {"http://h/", "mailto:someone@example.org", URL_NOT_HTTP},
      {"http://h/", "javascript:void(0)", URL_NOT_HTTP},
      {"http://h/", "FTP://h/", URL_NOT_HTTP},
      {"http://h/", "http://h:99999/", URL_BAD},  // no such port
      {"http://h/", "http://h:8o/", URL_BAD},
      {"http://h/", "http://h:0/", URL_BAD},
      {"http://h/", "http:///path", URL_BAD},  // no host
      {"", "page", URL_BAD},                  // nothing to resolve against
      {nullptr, "page", URL_BAD},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.base, c.ref).result, c.result) << c.ref;
}

TEST(UrlResolve, AResultThatDoesNotFitIsTooLongAndStaysTerminated) {
  const std::string path(URL_ADDRESS_SIZE + 20, 'p');
  const Resolved r = resolve("http://h/", path.c_str());
  EXPECT_EQ(r.result, URL_TOO_LONG);
  EXPECT_LT(r.address.size(), URL_ADDRESS_SIZE);

  // Exactly 254 characters fit; one more does not.
  const std::string fits = std::string(URL_ADDRESS_SIZE - 1 - 9, 'x');  // "http://h/" is 9
  EXPECT_EQ(resolve("http://h/", fits.c_str()).result, URL_OK);
  EXPECT_EQ(resolve("http://h/", (fits + "y").c_str()).result, URL_TOO_LONG);
  EXPECT_EQ(resolve("http://h/", "x", 1).result, URL_TOO_LONG);

  // A typed letter beyond ASCII takes up to nine characters once escaped.
  char out[URL_ADDRESS_SIZE];
  const std::string typed = "h/" + std::string(30, '\x9E');
  EXPECT_EQ(url_from_typed(typed.c_str(), out, sizeof out), URL_TOO_LONG);
  EXPECT_LT(std::string(out).size(), URL_ADDRESS_SIZE);
}

TEST(UrlTyped, AnAddressAsTypedIsMadeWhole) {
  const struct {
    const char* typed;
    std::uint8_t result;
    const char* expected;
  } cases[] = {
      {"example.org/docs/index.html", URL_OK, "http://example.org/docs/index.html"},
      {"example.org", URL_OK, "http://example.org/"},
      {"  example.org  ", URL_OK, "http://example.org/"},
      {"localhost:8080/x", URL_OK, "http://localhost:8080/x"},  // a port, not a scheme
      {"localhost:8080", URL_OK, "http://localhost:8080/"},
      {"http://Example.ORG/A", URL_OK, "http://example.org/A"},
      {"10.0.2.2/a/../b", URL_OK, "http://10.0.2.2/b"},
      {"https://example.org/", URL_OK, "https://example.org/"},
      {"HTTPS://Example.org:443/x", URL_OK, "https://example.org/x"},
      {"mailto:x@example.org", URL_NOT_HTTP, ""},
      {"", URL_BAD, ""},
      {"host:port/", URL_NOT_HTTP, ""},  // "host:" with letters after it reads as a scheme
      // Typed letters beyond ASCII are code page 437; servers read UTF-8.
      {"h/\x81" "ber", URL_OK, "http://h/%C3%BCber"},                      // ü
      {"http://h/a?q=Stra\xE1" "e", URL_OK, "http://h/a?q=Stra%C3%9Fe"},  // ß, with a scheme
      {"h/\x9E", URL_OK, "http://h/%E2%82%A7"},                            // ₧: three bytes
      {"h:8080/\x84", URL_OK, "http://h:8080/%C3%A4"},                     // ä, after a port
      {"h/a b%81", URL_OK, "http://h/a%20b%81"},  // an escape typed as such is sent as typed
      {"h/\x81#\x81", URL_OK, "http://h/%C3%BC"},    // the fragment is still dropped
      {"B\x81ro.example/x", URL_OK, "http://b\x81ro.example/x"},  // the host is left for the name lookup
  };
  for (const auto& c : cases) {
    char out[URL_ADDRESS_SIZE];
    EXPECT_EQ(url_from_typed(c.typed, out, sizeof out), c.result) << c.typed;
    if (c.result == URL_OK) {
      EXPECT_STREQ(out, c.expected) << c.typed;
    }
  }
}

TEST(UrlSplit, AnAddressGivesHostPortAndPath) {
  const struct {
    const char* address;
    std::uint8_t result;
    const char* host;
    std::uint16_t port;
    const char* path;
  } cases[] = {
      {"http://example.org/a/b?q=1#frag", URL_OK, "example.org", 80, "/a/b?q=1"},
      {"http://Example.org:8080/", URL_OK, "example.org", 8080, "/"},
      {"http://h", URL_OK, "h", 80, ""},
      {"http://h:65535/x", URL_OK, "h", 65535, "/x"},
      {"http://h:65536/x", URL_BAD, "", 80, ""},
      {"https://h/", URL_OK, "h", 443, "/"},
      {"https://h:8443/x?y", URL_OK, "h", 8443, "/x?y"},
      {"https://h:80/", URL_OK, "h", 80, "/"},
      {"h/x", URL_BAD, "", 80, ""},
      {"http://a-very-long-host-name-over-32.example/", URL_TOO_LONG, "", 80, ""},
  };
  for (const auto& c : cases) {
    UrlParts parts;
    EXPECT_EQ(url_split(c.address, &parts), c.result) << c.address;
    if (c.result != URL_OK) continue;
    EXPECT_STREQ(parts.host, c.host) << c.address;
    EXPECT_EQ(parts.port, c.port) << c.address;
    EXPECT_EQ(std::string(parts.path, parts.path_len), c.path) << c.address;
  }
}

}  // namespace
