// The HTML parser as the reader sees its result: text, line breaks, links
// and form fields laid out on the page.
#include <gtest/gtest.h>

#include <string>

#include "page_fixture.h"

namespace {

// Runs small pieces of HTML through the parser and compares the laid-out page with the expected
// bytes. Most tests are tables handed to expect_cases, which uses PageTest::shown to parse a row
// and get its text back. The link and form tests then read the widgets and items left by the
// latest shown call, so those reads must come before the next one. Where a mode or charset has to
// be set before the first byte, a test calls fresh_page, the setter, feed and text itself.
struct Case {
  const char* html;
  // Lines are joined by "\n" with none at the end, and characters beyond ASCII are code page 437
  // bytes: \x82 is é.
  const char* shown;
};

// A mismatch doesn't stop the loop, so one run reports each failing row, named by its HTML.
void expect_cases(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(PageTest::shown(cases[i].html), cases[i].shown) << cases[i].html;
}

using Html = PageTest;

// An opening h6 asks for a blank line and a closing heading only for a line end, so h5 followed by
// h6 gives "five\n\nsix" but text after </h6> starts on the next line. Breaks at the top of the
// page add nothing.
TEST_F(Html, TagsActOnceWhateverTheirCaseAndAttributes) {
  const Case cases[] = {
      {"a<BR>b", "a\nb"},
      {"a<br/>b<br />c", "a\nb\nc"},
      {"x<p class=\"y\" id=z>w", "x\n\nw"},  // one blank line, not three
      {"<ul><li id=\"a\">one<li>two</ul>", "* one\n* two"},
      {"<h1>Title</h1>text", "Title\ntext"},
      {"<h5>five</h5><h6>six</h6>after", "five\n\nsix\nafter"},
      {"a</h>b", "a\nb"},
      {"x<unknown attr=1>y</unknown>z", "xyz"},
      {"<input disabled >shown", "shown"},  // a valueless attribute before '>'
      {"a<br><br>b", "a\n\nb"},
  };
  expect_cases(cases, std::size(cases));
}

// Inside pre a line end directly after the tag is dropped, CR LF counts as one, and a tab fills to
// column 8: "\tc" becomes eight spaces and c.
TEST_F(Html, WhiteSpaceCollapsesOutsidePre) {
  const Case cases[] = {
      {"a \n\n\n b\t\t c", "a b c"},
      {"  \n lead", "lead"},
      {"<pre>\n a  b\n\tc</pre>d", " a  b\n        c\nd"},
      {"<PRE>x\r\n\r\ny</PRE>", "x\n\ny"},
  };
  expect_cases(cases, std::size(cases));
}

// Code 0 and the surrogate D800 have no character and give "?". The expected strings are split
// after \x9c and \xff because a hex escape would otherwise take in the following "5" or "b".
TEST_F(Html, CharacterReferences) {
  const Case cases[] = {
      {"a&amp;b &lt;i&gt; &quot;q&quot; &apos;s", "a&b <i> \"q\" 's"},
      {"AT&T<br>next", "AT&T\nnext"},  // a '&' that starts no reference, and the tag after it
      {"&nosuch; & x &", "&nosuch; & x &"},
      {"&#65;&#x42;&#X43;&#0;&#xD800;", "ABC??"},
      {"caf&eacute; na&iuml;ve &pound;5 &plusmn;1 &frac12;", "caf\x82 na\x8bve \x9c" "5 \xf1" "1 \xab"},
      {"&mdash;&lsquo;x&rsquo;&hellip;", "-'x'..."},
      {"&#150;&#8220;q&#8221;", "-\"q\""},  // 150 read as windows-1252 does
      {"&euro;&#x1F600;", "??"},
      {"a&nbsp;b", "a\xff" "b"},        // one word: the space does not break
      {"&lt;b&gt;not bold", "<b>not bold"},  // a decoded '<' opens no tag
      {"&verylongnamethatisnone;x", "&verylongnamethatisnone;x"},
  };
  expect_cases(cases, std::size(cases));
}

// With no charset given, bytes are read as UTF-8. A broken sequence costs one "?" and keeps the
// next character, so \xc3( gives "?("; the four-byte character gives one "?", the overlong pair
// two.
TEST_F(Html, TextBeyondAscii) {
  const Case cases[] = {
      {"na\xc3\xafve \xc2\xa3 \xc2\xb1 \xe2\x94\x80", "na\x8bve \x9c \xf1 \xc4"},
      {"\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\x99", "\"q\" - '"},
      {"\xef\xbb\xbfstart", "start"},                  // byte order mark
      {"x\xc3(y \xf0\x9f\x98\x80 \xc0\xaf \x80", "x?(y ? ?? ?"},  // broken, outside the code page, overlong, stray
      {"<a title=\"\xe2\x80\x9d\" href=u>l</a>", "l"},  // a curly quote does not end a quoted value
  };
  expect_cases(cases, std::size(cases));
}

// Tags and references stay as typed in this mode, but line ends, tabs and control characters are
// still converted.
TEST_F(Html, PlainTextKeepsItsLinesAndSpaces) {
  fresh_page();
  html_set_plain_text();
  feed("a  <b>&amp;\r\n\tc\x01");
  EXPECT_EQ(text(), "a  <b>&amp;\n        c?");
}

// Under ISO-8859-1 the bytes 0x93 and 0x94 are taken as the windows-1252 curly quotes, hence the
// plain quotes expected.
TEST_F(Html, CharsetsOfThePage) {
  fresh_page();
  html_set_charset("ISO-8859-1");
  feed("caf\xe9 \x93q\x94 \x80");
  EXPECT_EQ(text(), "caf\x82 \"q\" ?");

  // The charset must apply to the byte right after the meta tag. In the last row a single \x82
  // shows that C3 A9 was joined as UTF-8 and not read as two characters.
  const Case meta[] = {
      {"<meta charset=windows-1252>\xe9", "\x82"},
      {"<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\xe9", "\x82"},
      {"<meta charset=utf-8>\xc3\xa9", "\x82"},
  };
  expect_cases(meta, std::size(meta));

  fresh_page();
  html_set_charset("utf-8");  // the response's word wins over the page's
  feed("<meta charset=iso-8859-1>\xc3\xa9");
  EXPECT_EQ(text(), "\x82");
}

// A lone ">" leaves a comment open, but "->" is enough to close it. Script and style text runs to
// its own end tag, matched in any case and with a space before ">", while </scripts> doesn't end a
// script.
TEST_F(Html, CommentsScriptsStylesAndTheHead) {
  const Case cases[] = {
      {"a<!-- x > y -->b", "ab"},
      {"a<!-- x ->b", "ab"},
      {"a<script>if (x<y) s = '<p>\"';</script>b", "ab"},
      {"a<SCRIPT type=x>x</Script >b<style>p>q{}</STYLE>c", "abc"},
      {"a<script>x</scripts></script>b", "ab"},
      {"<head><title>T</title><meta name=x></head><body>B", "B"},
      {"<title>T</title>Text", "Text"},
      {"no body at all", "no body at all"},
      {"a<select><option>one<option>two</select>b", "ab"},
  };
  expect_cases(cases, std::size(cases));
}

// Nested block ends collapse into one line break, and a block opening right after a list bullet
// adds none. A "<" not followed by an ASCII letter, as in "< b" or "<>", remains text.
TEST_F(Html, BlocksEndLinesAndCellsAreApart) {
  const Case cases[] = {
      {"<div>a</div><div>b</div>", "a\nb"},
      {"<div><div><div>x</div></div></div>y", "x\ny"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>z", "a b\nc\nz"},
      {"<dl><dt>term<dd>meaning</dl>", "term\nmeaning"},
      {"<ul><li><p>one</p><li><div>two</div></ul>", "* one\n* two"},
      {"x<hr>y<blockquote>q</blockquote><address>ad</address>", "x\ny\nq\nad"},
      {"a < b and c<>d <\xc3\xa9>", "a < b and c<>d <\x82>"},
      {"bell\x07 del\x7f!", "bell? del?!"},
  };
  expect_cases(cases, std::size(cases));
}

TEST_F(Html, LinksWithTheirAddresses) {
  const struct {
    const char* html;
    const char* text;
    const char* url;
  } cases[] = {
      {"<a href=u>x</a>", "x", "u"},
      {"<a href=\"/p?a=1&amp;b=2\">x</a>", "x", "/p?a=1&b=2"},
      {"<a href = 'q' >x</a>", "x", "q"},
      {"<A HREF=u><img alt=\"Logo\"></A>", "<Logo>", "u"},
      {"<a class=\"" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>"
       "\" href=u>x</a>", "x", "u"},  // a long value before the address, with a '>' in it
      {"<a href=u> spaced  text </a>", "spaced text", "u"},
      {"<a href=u>l<script>s</script>ink</a>", "link", "u"},
  };
  for (const auto& c : cases) {
    shown(c.html);
    ASSERT_EQ(page_widget_count, 1) << c.html;
    const ShownWidget link = widgets()[0];
    EXPECT_EQ(link.type, GUI_HYPERLINK) << c.html;
    EXPECT_EQ(link.text, c.text) << c.html;
    EXPECT_EQ(link.url, c.url) << c.html;
  }

  EXPECT_EQ(shown("<a name=n>anchor</a> text"), "anchor text");
  EXPECT_EQ(page_widget_count, 0);
  // An address holds 100 characters: such a link is kept whole, one longer is
  // never reported.
  EXPECT_EQ(shown("<a href=\"" + std::string(100, 'x') + "\">x</a>"), "x");
  ASSERT_EQ(page_widget_count, 1);
  EXPECT_EQ(widgets()[0].url, std::string(100, 'x'));
  EXPECT_EQ(shown("<a href=\"" + std::string(101, 'x') + "\">x</a>"), "x");
  EXPECT_EQ(page_widget_count, 0);
  EXPECT_EQ(shown("<a href=u>l</a> rest <script>s</script>after"), "l rest after");
  EXPECT_EQ(shown("<frame src=f.html>"), "[ frame ]");
  EXPECT_EQ(widgets()[0].url, "f.html");
}

TEST_F(Html, FormInputs) {
  shown("<form action=/f name=n>"
        "<input name=q><input type=hidden name=h value=v>"
        "<INPUT TYPE=SUBMIT value=Go><input type=submit>"
        "<input type=checkbox name=c><input type=text name=t size=5 value=abc>"
        "</form><input name=outside>");
  const auto list = widgets();
  // Seven inputs give four widgets: the hidden one, the checkbox and the one after </form> make
  // none. The indexes below rely on this count.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].type, GUI_TEXTENTRY);
  EXPECT_EQ(list[0].w, PAGE_DEFAULT_ENTRY_SIZE);  // each input starts afresh: no size inherited
  EXPECT_EQ(list[0].text, "");
  // The entry's capacity is separate from its visible width w; drawing scrolls the longer line
  // within that width.
  EXPECT_EQ(page_widgets[0].len, PAGE_FORM_CHARS);
  EXPECT_EQ(list[1].type, GUI_BUTTON);
  EXPECT_EQ(list[1].text, "Go");
  EXPECT_EQ(list[2].text, "Submit");  // no value: the usual label
  EXPECT_EQ(list[3].type, GUI_TEXTENTRY);
  EXPECT_EQ(list[3].w, 5);
  EXPECT_EQ(list[3].text, "abc");
  EXPECT_EQ(std::string(page_items[0].field.form.action), "/f");
  EXPECT_EQ(std::string(page_items[0].field.form.name), "n");
  EXPECT_EQ(std::string(page_items[3].field.input_name), "t");
  // The query is built from the "Go" button's item. Fields follow in page order, the empty q
  // included, and the hidden h takes its place between q and t; the checkbox is left out.
  EXPECT_STREQ(page_form_query(&page_items[1]), "/f?q=&h=v&t=abc");  // the unnamed button sends nothing of its own
}

}  // namespace
