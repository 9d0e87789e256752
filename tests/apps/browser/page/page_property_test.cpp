// However the network cuts a page, the reader sees the same: a real page fed
// in one piece, in single bytes and in random pieces gives the same page
// area, widgets and link addresses, screen after screen as Down goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apps/browser/page/page_fixture.h"

namespace {

// A page as documentation generators write them, with something of every
// kind the parser reads.
const char kPage[] =
    "\xef\xbb\xbf<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<html lang=\"en\"><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
    "<title>Using the library &mdash; Manual</title>\n"
    "<style type=\"text/css\">\n<!--\npre.example { margin-left: 2em } a:hover > b { color: red }\n-->\n</style>\n"
    "<script type=\"text/javascript\">if (a < b && c > d) { document.write(\"<p class='x'>\"); }</script>\n"
    "</head>\n<body lang=\"en\" bgcolor=\"#FFFFFF\">\n"
    "<div class=\"header\"><p>Next: <a href=\"Types.html#Types\" accesskey=\"n\" rel=\"next\">Types</a>, "
    "Previous: <a href=\"The-Basics.html\">The Basics</a>, Up: <A HREF=\"index.html\">Top</A> &nbsp; [<a "
    "href=\"Index.html\" title=\"Index\" rel=\"index\">Index</a>]</p></div>\n<hr>\n"
    "<h2 class=\"chapter\">2 Using the library</h2>\n"
    "<p>The library is a portable, high\xe2\x80\x93level interface to calling conventions. "
    "It is na\xc3\xafve to think &ldquo;one size fits all&rdquo;; caf&eacute;s &amp; ma&ntilde;anas differ.\n"
    "<!-- a comment with a > inside, and a <tag> -->\n"
    "See <code>ffi_call</code> and <em>struct</em> types in the <a href=\"Structures.html\">chapter on "
    "structures</a>.</p>\n<ul>\n<li><a href=\"#Basics\">The Basics</a>\n<li>Simple Example\n"
    "<li id=\"x\">A&nbsp;list&nbsp;item with AT&T and 3 < 4 in it.</ul>\n"
    "<table border=1><tr><th>Type</th><th>Size</th></tr><tr><td>int</td><td>4</td></tr>"
    "<tr><td>long&nbsp;double</td><td>16 &plusmn; 0</td></tr></table>\n"
    "<pre class=\"example\">\n#include &lt;ffi.h&gt;\n\nint main()\n{\n\tffi_cif cif;   /* 3 spaces */\n"
    "  return 0;\n}\n</pre>\n"
    "<center><img src=\"logo.png\" alt=\"The logo\"></center>\n"
    "<form action=\"/search\" name=\"s\">Search: <input type=\"text\" name=\"q\" size=\"12\" value=\"ffi\">"
    "<input type=hidden name=lang value=en><select name=\"w\"><option>all<option>titles</select>"
    "<input type=\"submit\" value=\"Find\"></form>\n"
    "<p>A very long address follows: <a href=\"http://example.org/a/really/long/path/that/goes/on/and/on/"
    "for/quite/a/while/until/it/is/long.html\">a link whose text is longer than thirty-five characters "
    "in all</a>.\n<dl><dt>Term<dd>Its definition, with a word that is far too long to fit: "
    "Supercalifragilisticexpialidociousandthensome.</dl>\n"
    "<address>Written in 2026 &copy; the authors.</address>\n</body></html>\n";

using Screens = std::vector<ShownPage>;

// The page loaded and read to its end with Down, in pieces from `next`.
template <typename Pieces>
Screens read_to_end(const std::string& html, Pieces next) {
  Screens screens;
  PageTest::fresh_page();
  for (int pass = 0; pass < 100; ++pass) {
    std::size_t at = 0;
    while (at < html.size() && !page_is_full()) {
      const std::size_t n = std::min(next(), html.size() - at);
      html_parse(html.data() + at, static_cast<std::uint16_t>(n));
      at += n;
    }
    html_finish();
    screens.push_back(PageTest::snapshot());
    if (!page_is_full()) break;
    PageTest::begin_response();
  }
  return screens;
}

void expect_same_in_any_pieces(const std::string& html, const std::string& name) {
  const Screens whole = read_to_end(html, [&] { return html.size(); });
  const Screens bytes = read_to_end(html, [] { return std::size_t{1}; });
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::size_t> size(1, 400);
  const Screens pieces = read_to_end(html, [&] { return size(random); });
  ASSERT_GT(whole.size(), 0u);
  EXPECT_EQ(bytes, whole) << name << " in single bytes";
  EXPECT_EQ(pieces, whole) << name << " in random pieces";
}

using PageProperty = PageTest;

TEST_F(PageProperty, APageInAnyPiecesLooksTheSame) {
  expect_same_in_any_pieces(kPage, "the sample page");
  const Screens screens = read_to_end(kPage, [] { return std::size_t{4096}; });
  EXPECT_GT(screens.size(), 1u);  // it takes Down to read
  std::size_t links = 0;
  for (const ShownPage& screen : screens) links += screen.widgets.size();
  EXPECT_GT(links, 8u);
}

// The pages of the end-to-end corpus, where they are present.
TEST_F(PageProperty, CorpusPagesInAnyPiecesLookTheSame) {
  const auto corpus = std::filesystem::path(__FILE__).parent_path() / "../../../e2e/browser/www";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    expect_same_in_any_pieces(content.str(), entry.path().filename().string());
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
