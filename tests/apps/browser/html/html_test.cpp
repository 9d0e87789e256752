// The HTML parser as the reader sees its result: text, line breaks, links
// and form fields laid out on the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capacities.h"
#include "apps/browser/page/page_fixture.h"

namespace {

struct Case {
  const char* html;
  const char* shown;
};

void expect_cases(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(PageTest::shown(cases[i].html), cases[i].shown) << cases[i].html;
}

using Html = PageTest;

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

TEST_F(Html, WhiteSpaceCollapsesOutsidePre) {
  const Case cases[] = {
      {"a \n\n\n b\t\t c", "a b c"},
      {"  \n lead", "lead"},
      {"<pre>\n a  b\n\tc</pre>d", " a  b\n        c\nd"},
      {"<PRE>x\r\n\r\ny</PRE>", "x\n\ny"},
      {"a<pre>\nb</pre>", "a\nb"},  // the line feed right after <pre> is not shown
      {"1<br>2<br>3<p>a<pre>\nb</pre>", "1\n2\n3\n\na\nb"},
  };
  expect_cases(cases, std::size(cases));
}

TEST_F(Html, CharacterReferences) {
  const Case cases[] = {
      {"a&amp;b &lt;i&gt; &quot;q&quot; &apos;s", "a&b <i> \"q\" 's"},
      {"AT&T<br>next", "AT&T\nnext"},  // a '&' that starts no reference, and the tag after it
      {"&nosuch; & x &", "&nosuch; & x &"},
      {"&#65;&#x42;&#X43;&#0;&#xD800;", "ABC??"},
      {"caf&eacute; na&iuml;ve &pound;5 &plusmn;1 &frac12;", "caf\x82 na\x8bve \x9c" "5 \xf1" "1 \xab"},
      {"&mdash;&lsquo;x&rsquo;&hellip;", "-'x'..."},
      {"&#150;&#8220;q&#8221;", "-\"q\""},  // 150 read as windows-1252 does
      {"&euro;&#x1F600;", "EUR?"},  // a character with no ASCII form either
      {"&#000000065;x", "&#000000065;x"},  // longer than any reference worth reading: as written
      {"a&nbsp;b", "a\xff" "b"},        // one word: the space does not break
      {"&lt;b&gt;not bold", "<b>not bold"},  // a decoded '<' opens no tag
      {"&verylongnamethatisnone;x", "&verylongnamethatisnone;x"},
  };
  expect_cases(cases, std::size(cases));
}

// One table for the characters the screen lacks, whether a page names them
// or writes them in UTF-8: the code page's glyph, else an ASCII form.
TEST_F(Html, CharactersTheScreenLacksHaveReadableForms) {
  const struct {
    const char* ref;
    const char* utf8;
    const char* shown;
  } cases[] = {
      {"&larr;", "\xe2\x86\x90", "<-"},     {"&rarr;", "\xe2\x86\x92", "->"},
      {"&harr;", "\xe2\x86\x94", "<->"},    {"&rArr;", "\xe2\x87\x92", "=>"},
      {"&ndash;", "\xe2\x80\x93", "-"},     {"&mdash;", "\xe2\x80\x94", "-"},
      {"&ldquo;", "\xe2\x80\x9c", "\""},    {"&rsquo;", "\xe2\x80\x99", "'"},
      {"&euro;", "\xe2\x82\xac", "EUR"},    {"&copy;", "\xc2\xa9", "(c)"},
      {"&reg;", "\xc2\xae", "(R)"},          {"&trade;", "\xe2\x84\xa2", "(TM)"},
      {"&ne;", "\xe2\x89\xa0", "!="},       {"&le;", "\xe2\x89\xa4", "\xf3"},
      {"&ge;", "\xe2\x89\xa5", "\xf2"},     {"&hellip;", "\xe2\x80\xa6", "..."},
      {"&alpha;", "\xce\xb1", "\xe0"},       {"&beta;", "\xce\xb2", "\xe1"},
      {"&Gamma;", "\xce\x93", "\xe2"},       {"&pi;", "\xcf\x80", "\xe3"},
      {"&Sigma;", "\xce\xa3", "\xe4"},       {"&sigma;", "\xcf\x83", "\xe5"},
      {"&mu;", "\xce\xbc", "\xe6"},          {"&tau;", "\xcf\x84", "\xe7"},
      {"&Phi;", "\xce\xa6", "\xe8"},         {"&Theta;", "\xce\x98", "\xe9"},
      {"&Omega;", "\xce\xa9", "\xea"},       {"&delta;", "\xce\xb4", "\xeb"},
      {"&phi;", "\xcf\x86", "\xed"},         {"&epsilon;", "\xce\xb5", "\xee"},
      {"&times;", "\xc3\x97", "x"},          {"&Atilde;", "\xc3\x83", "A"},
      {"&oslash;", "\xc3\xb8", "o"},         {"&shy;", "\xc2\xad", ""},
      {"&lambda;", "\xce\xbb", "&lambda;"},  // no such name here; the letter has no form: '?'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(std::string("x") + c.ref + "y"), std::string("x") + c.shown + "y") << c.ref;
    const std::string utf8_shown = std::string(c.ref) == "&lambda;" ? "?" : c.shown;
    EXPECT_EQ(shown(std::string("x") + c.utf8 + "y"), "x" + utf8_shown + "y") << c.ref << " in UTF-8";
  }
}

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

TEST_F(Html, PlainTextKeepsItsLinesAndSpaces) {
  fresh_page();
  html_set_plain_text();
  feed("a  <b>&amp;\r\n\tc\x01");
  EXPECT_EQ(text(), "a  <b>&amp;\n        c?");
}

TEST_F(Html, CharsetsOfThePage) {
  fresh_page();
  html_set_charset("ISO-8859-1");
  feed("caf\xe9 \x93q\x94 \x80");
  EXPECT_EQ(text(), "caf\x82 \"q\" EUR");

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
      {"<a href=u alt=other>x</a>", "x", "u"},  // only an image's alt takes the address's place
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
  // An address holds CAP_ADDRESS_LEN characters: such a link is kept whole,
  // however long, and one longer is never reported.
  for (const std::size_t n : std::initializer_list<std::size_t>{99, 200, CAP_ADDRESS_LEN}) {
    EXPECT_EQ(shown("<a href=\"" + std::string(n, 'x') + "\">x</a>"), "x");
    ASSERT_EQ(page_widget_count, 1) << n;
    EXPECT_EQ(widgets()[0].url, std::string(n, 'x'));
  }
  EXPECT_EQ(shown("<a href=\"" + std::string(CAP_ADDRESS_LEN + 1, 'x') + "\">x</a>"), "x");
  EXPECT_EQ(page_widget_count, 0);
  EXPECT_EQ(shown("<a href=u>l</a> rest <script>s</script>after"), "l rest after");
  EXPECT_EQ(shown("<frame src=f.html><frame name=menu src=m.html>"), "[ f.html ]\n[ menu ]");
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[0].url, "f.html");
  EXPECT_EQ(widgets()[1], (ShownWidget{GUI_HYPERLINK, 2, PAGE_TOP_ROW + 1, 4, "menu", "m.html"}));
}

TEST_F(Html, FormInputs) {
  shown("<form action=/f name=n>"
        "<input name=q><input type=hidden name=h value=v>"
        "<INPUT TYPE=SUBMIT value=Go><input type=submit>"
        "<input type=checkbox name=c><input type=text name=t size=5 value=abc>"
        "<input type=reset><input type=button value=js></form><input name=outside>");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].type, GUI_TEXTENTRY);
  EXPECT_EQ(list[0].w, PAGE_DEFAULT_ENTRY_SIZE);  // each input starts afresh: no size inherited
  EXPECT_EQ(list[0].text, "");
  EXPECT_EQ(page_widgets[0].len, PAGE_FORM_CHARS);
  EXPECT_EQ(list[1].type, GUI_BUTTON);
  EXPECT_EQ(list[1].text, "Go");
  EXPECT_EQ(list[2].text, "Submit");  // no value: the usual label
  EXPECT_EQ(list[3].text, " ");       // the unchecked box
  EXPECT_EQ(list[4].type, GUI_TEXTENTRY);
  EXPECT_EQ(list[4].w, 5);
  EXPECT_EQ(list[4].text, "abc");
  EXPECT_EQ(page_widgets[4].xpos, 3);  // typing goes on at the end of what is there
  ASSERT_NE(page_form_of(&page_items[0]), nullptr);
  EXPECT_EQ(std::string(page_form_of(&page_items[0])->action), "/f");
  EXPECT_EQ(std::string(page_input_name(&page_items[4])), "t");
  EXPECT_STREQ(page_form_query(&page_items[1]), "/f?q=&h=v&t=abc");  // the unnamed button sends nothing of its own
}

}  // namespace

namespace {

TEST_F(Html, FormControlsShowTheirStateAndSendTheirValues) {
  shown("<form action=/f>"
        "<input type=checkbox name=c value=1 checked><input type=checkbox name=d>"
        "<input type=radio name=r value=a checked><input type=radio name=r value=b>"
        "<select name=s><option value=x>One<option selected> Two  words </select>"
        "<input type=password name=p value=pw>"
        "<textarea name=t rows=2 cols=10>\nhi\nthere</textarea>"
        "<button type=submit name=go value=yes>Send <b>now</b></button><button type=reset>Clear</button>"
        "<input type=reset value=Reset></form>");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 8u);
  const struct {
    std::uint8_t type;
    const char* text;
  } expected[] = {
      {GUI_BUTTON, "x"}, {GUI_BUTTON, " "}, {GUI_BUTTON, "*"}, {GUI_BUTTON, " "},
      {GUI_BUTTON, "Two words"}, {GUI_TEXTENTRY, "pw"}, {GUI_TEXTENTRY, "hi"}, {GUI_BUTTON, "Send now"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(list[i].type, expected[i].type) << i;
    EXPECT_EQ(list[i].text, expected[i].text) << i;
  }
  EXPECT_EQ(page_widgets[2].mask, GUI_BUTTON_ROUND);  // a radio button is drawn "(*)"
  EXPECT_EQ(page_widgets[5].mask, PAGE_PASSWORD_MASK);
  EXPECT_EQ(page_widgets[6].h, 2);
  EXPECT_EQ(page_widgets[6].len, 10);
  EXPECT_EQ(page_widgets[6].y + 1, page_widgets[7].y);  // the button follows the text area's last row
  EXPECT_NE(text().find("Clear"), std::string::npos);  // a reset button is only its text
  EXPECT_STREQ(page_form_query(&page_items[7]), "/f?c=1&r=a&s=Two+words&p=pw&t=hi%0D%0Athere&go=yes");

  // Enter on each: the box toggles, the other radio button is chosen, the select steps on.
  for (const int i : {0, 1, 3, 4}) page_activate(&page_items[i]);
  EXPECT_EQ(widgets()[0].text, " ");
  EXPECT_EQ(widgets()[2].text, " ");
  EXPECT_EQ(widgets()[3].text, "*");
  EXPECT_EQ(widgets()[4].text, "One      ");  // as wide as the longest option
  EXPECT_STREQ(page_form_query(&page_items[7]), "/f?d=on&r=b&s=x&p=pw&t=hi%0D%0Athere&go=yes");
}

// Keys that type `text`, one character each.
std::vector<std::uint16_t> typing(const std::string& text) {
  std::vector<std::uint16_t> keys;
  for (const char c : text) keys.push_back(static_cast<std::uint8_t>(c));
  return keys;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A text area sends its text as it was typed: the rows that typing wrapped
// go on in the next, the line breaks typed or in the page's text are CRLF.
TEST_F(Html, ATextAreaSendsItsTextAsTyped) {
  const std::vector<std::uint16_t> enter{GUI_KEY_ENTER}, clear{GUI_KEY_CLEAR};
  const struct {
    const char* name;
    const char* text;  // the page's, in the text area of 3 rows of 10
    std::vector<std::uint16_t> keys;
    const char* sent;
  } cases[] = {
      {"a line typed past a row's end goes whole, its space kept", "", typing("hello big world"),
       "t=hello+big+world"},
      {"enter is a line break", "", typing("hi") + enter + typing("there"), "t=hi%0D%0Athere"},
      {"a wrap, then enter", "", typing("hello big world") + enter + typing("x"), "t=hello+big+world%0D%0Ax"},
      {"a word longer than a row goes on without a space", "", typing("abcdefghijkl"), "t=abcdefghijkl"},
      {"a wrap's space before an emptied row is not sent", "", typing("hello big world") + clear,
       "t=hello+big"},
      {"the page's line longer than a row is one line", "abcdefghijkl\nx", {}, "t=abcdefghijkl%0D%0Ax"},
      {"the page's line cut after a space keeps it", "abcdefghi jk", {}, "t=abcdefghi+jk"},
      {"right at a row's end, then typing, goes on the next row", "ab\ncd",
       std::vector<std::uint16_t>{GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, 'x'}, "t=ab%0D%0Axcd"},
      {"left at a row's start, then typing, goes on the row above", "ab\ncd",
       std::vector<std::uint16_t>{GUI_KEY_DOWN, GUI_KEY_LEFT, 'x'}, "t=abx%0D%0Acd"},
  };
  for (const auto& c : cases) {
    shown(std::string("<form action=/f><textarea name=t rows=3 cols=10>") + c.text +
          "</textarea><input type=submit name=s value=Go></form>");
    ASSERT_EQ(page_item_count, 2) << c.name;
    for (const auto key : c.keys) gui_textentry_key(key, &page_widgets[0]);
    EXPECT_EQ(std::string(page_form_query(&page_items[1])), std::string("/f?") + c.sent + "&s=Go") << c.name;
  }
}

// A text area takes its rows inside the page area, never the window's own
// rows above it, on a page filled from the area's top row.
// A screen laid out again from a line inside it (its first rows unseen above)
// leaves it out, as one whose top scrolled away.
TEST_F(Html, ATextAreaLiesInsideTheArea) {
  const std::string page = "<form action=/f>top<br><textarea name=t rows=3 cols=10>a\nb\nc</textarea></form>";
  for (std::uint16_t unseen = 0; unseen < 4; ++unseen) {
    page_line_count = 0;
    page_clear();
    page_line_count = unseen;
    page_start();
    html_init();
    feed(page);
    for (std::uint16_t i = 0; i < page_widget_count; ++i) {
      EXPECT_GE(page_widgets[i].y, PAGE_TOP_ROW) << "unseen " << unseen;
      EXPECT_LE(page_widgets[i].y + page_widgets[i].h - 1, PAGE_LINE_ROW) << "unseen " << unseen;
    }
    EXPECT_EQ(page_widget_count, unseen < 2 ? 1 : 0) << "unseen " << unseen;
  }
}

TEST_F(Html, EachFormSendsItsOwnFieldsTheWayItSays) {
  shown("<form action=/f><input name=a value=1><input type=submit></form>"
        "<form action=/f method=POST><input name=b value=2><input type=image name=map alt=Map></form>"
        "<form action=/g><input type=image src=go.png></form>");
  ASSERT_EQ(page_item_count, 5);
  EXPECT_STREQ(page_form_query(&page_items[1]), "/f?a=1");
  EXPECT_STREQ(page_form_query(&page_items[3]), "b=2&map.x=0&map.y=0");  // a POST's body
  EXPECT_TRUE(page_form_of(&page_items[3])->post);
  EXPECT_FALSE(page_form_of(&page_items[1])->post);
  EXPECT_EQ(widgets()[3].text, "Map");
  EXPECT_STREQ(page_form_query(&page_items[4]), "/g?x=0&y=0");
}

// A field keeps its own value wherever it stands, links around it or not:
// a link with no text of its own makes no widget and gives its address
// back, which must not give back the bytes of the fields placed after it.
TEST_F(Html, FieldsInsideLinksSendTheirOwnValues) {
  const std::string form = "<form action=/f><input type=checkbox name=c value=1 checked><input name=e value=own "
                           "size=3><input type=submit name=s value=Go></form>";
  const std::string more = " <a href=/longer-address>v</a> <a href=/w>w</a>";
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"a form beside links", form + more},
      {"a form inside a link with text of its own, more links after", "<a href=/u>u " + form + "</a>" + more},
      {"a form inside a link with no text of its own, more links after", "<a href=/u>" + form + "</a>" + more},
  };
  for (const auto& c : cases) {
    shown(c.html);
    ASSERT_EQ(page_item_count, 3) << c.name;
    const char* sent = page_form_query(&page_items[2]);
    EXPECT_EQ(std::string(sent ? sent : "(none)"), "/f?c=1&e=own&s=Go") << c.name;
    EXPECT_EQ(widgets().back().url, "/w") << c.name;
  }
}

// A button's label longer than a line goes on in the next, one button still.
TEST_F(Html, LongButtonLabelsKeepTheirWholeText) {
  const std::string label = "Send this form to the server and wait for its answer";
  shown("<form action=/f><button name=b value=v>" + label + "</button></form>");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "Send this form to the server and");
  EXPECT_EQ(list[1].text, "wait for its answer");
  EXPECT_EQ(list[1].y, list[0].y + 1);
  EXPECT_EQ(page_item_of(&page_widgets[0]), page_item_of(&page_widgets[1]));
  EXPECT_STREQ(page_form_query(page_item_of(&page_widgets[1])), "/f?b=v");

  // Its first line scrolls away (Down shows lines 18 and 19; "l4" shares the
  // button's last line): the rest still sends the form.
  std::string page = "<form action=/f><input name=q value=x><br><button name=b value=v>" + label + "</button></form>";
  for (int i = 4; i <= 20; ++i) page += "l" + std::to_string(i) + "<br>";
  fresh_page();
  feed(page);
  ASSERT_EQ(page_widget_count, 3);
  begin_response();
  feed(page);
  ASSERT_EQ(page_widget_count, 1);
  EXPECT_EQ(widgets()[0].text, "wait for its answer");
  EXPECT_EQ(widgets()[0].y, PAGE_TOP_ROW);
  EXPECT_STREQ(page_form_query(page_item_of(&page_widgets[0])), "/f?q=x&b=v");  // the entry that went is sent too
}

TEST_F(Html, BaseRefreshAndFrames) {
  shown("<head><base href=\"http://other.example/docs/\"><meta http-equiv=\"Refresh\" content=\"5; URL='/next'\">"
        "</head><body><a href=page.html>p</a><form action=find><input type=submit></form>");
  const auto list = widgets();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(text(), "Refresh: /next\np");  // a button's label is its widget's, over blank cells
  EXPECT_EQ(list[0].url, "http://other.example/next");  // at the top, resolved against the base
  EXPECT_EQ(list[0].text, "Refresh: /next");
  EXPECT_EQ(list[1].url, "http://other.example/docs/page.html");
  EXPECT_STREQ(page_form_query(&page_items[0]), "http://other.example/docs/find?");

  EXPECT_EQ(shown("<meta http-equiv=refresh content=30>text"), "text");  // the page itself again: no link
  EXPECT_EQ(shown("<form><button>Go</form>after"), "     after");  // a button left open ends with its form: "[Go] after"
  ASSERT_EQ(widgets().size(), 1u);
  EXPECT_EQ(widgets()[0].text, "Go");
}

}  // namespace
