// The tags the parser knows and what each does. Attributes are collected as
// they are read and the tag acts once, at its '>'.
#include "apps/browser/html_parts.h"
#include "apps/browser/page.h"
#include "kernel/text.h"

namespace {

// Maps a tag's name to an action and carries it out on the parser's modes, the output and the
// page. The tokenizer calls html_tag_begin once the name is complete, html_tag_attribute for each
// attribute it reports and html_tag_end at the '>', in that order: the first picks the table entry
// and clears p.attrs, the second fills them, the third acts on them. Meta tags differ, as their
// attributes take effect when read. A name outside the table leaves HTML_TAG_NONE, and the rest of
// that tag is ignored.
HtmlParser& p = html_parser;

enum HtmlAction : std::uint8_t {
  HTML_A_LINK,
  HTML_A_LINK_END,
  HTML_A_BODY,
  HTML_A_BREAK,      // always a line break
  HTML_A_BLOCK,      // ends the line
  HTML_A_PARAGRAPH,  // ends the line and leaves a blank one
  HTML_A_ITEM,
  HTML_A_CELL,
  HTML_A_CENTER,
  HTML_A_CENTER_END,
  HTML_A_PRE,
  HTML_A_PRE_END,
  HTML_A_FRAME,
  HTML_A_IMAGE,
  HTML_A_FORM,
  HTML_A_FORM_END,
  HTML_A_INPUT,
  HTML_A_RAW,  // content up to the matching end tag is not shown
  HTML_A_SELECT,
  HTML_A_SELECT_END,
  HTML_A_HEAD,
  HTML_A_HEAD_END,
  HTML_A_META,
};

struct HtmlTag {
  const char* name;
  HtmlAction action;
};

// Sorted in byte order for the binary search.
constexpr HtmlTag HTML_TAGS[] = {
    {"/a", HTML_A_LINK_END},       {"/address", HTML_A_BLOCK}, {"/blockquote", HTML_A_BLOCK},
    {"/center", HTML_A_CENTER_END}, {"/dd", HTML_A_BLOCK},      {"/div", HTML_A_BLOCK},
    {"/dl", HTML_A_BLOCK},          {"/dt", HTML_A_BLOCK},      {"/form", HTML_A_FORM_END},
    {"/h", HTML_A_BLOCK},           {"/h1", HTML_A_BLOCK},      {"/h2", HTML_A_BLOCK},
    {"/h3", HTML_A_BLOCK},          {"/h4", HTML_A_BLOCK},      {"/h5", HTML_A_BLOCK},
    {"/h6", HTML_A_BLOCK},          {"/head", HTML_A_HEAD_END}, {"/ol", HTML_A_BLOCK},
    {"/p", HTML_A_BLOCK},           {"/pre", HTML_A_PRE_END},   {"/select", HTML_A_SELECT_END},
    {"/table", HTML_A_BLOCK},       {"/ul", HTML_A_BLOCK},      {"a", HTML_A_LINK},
    {"address", HTML_A_BLOCK},      {"blockquote", HTML_A_BLOCK}, {"body", HTML_A_BODY},
    {"br", HTML_A_BREAK},           {"center", HTML_A_CENTER},  {"dd", HTML_A_BLOCK},
    {"div", HTML_A_BLOCK},          {"dl", HTML_A_BLOCK},       {"dt", HTML_A_BLOCK},
    {"form", HTML_A_FORM},          {"frame", HTML_A_FRAME},    {"h1", HTML_A_PARAGRAPH},
    {"h2", HTML_A_PARAGRAPH},       {"h3", HTML_A_PARAGRAPH},   {"h4", HTML_A_PARAGRAPH},
    {"h5", HTML_A_PARAGRAPH},       {"h6", HTML_A_PARAGRAPH},   {"head", HTML_A_HEAD},
    {"hr", HTML_A_BLOCK},           {"img", HTML_A_IMAGE},      {"input", HTML_A_INPUT},
    {"li", HTML_A_ITEM},            {"meta", HTML_A_META},      {"ol", HTML_A_BLOCK},
    {"p", HTML_A_PARAGRAPH},        {"pre", HTML_A_PRE},        {"script", HTML_A_RAW},
    {"select", HTML_A_SELECT},      {"style", HTML_A_RAW},      {"table", HTML_A_BLOCK},
    {"td", HTML_A_CELL},            {"th", HTML_A_CELL},        {"title", HTML_A_RAW},
    {"tr", HTML_A_BLOCK},           {"ul", HTML_A_BLOCK},
};
constexpr std::uint8_t HTML_TAG_COUNT = sizeof HTML_TAGS / sizeof HTML_TAGS[0];

// The first differing byte decides, and a name sorts before a longer one that starts with it: "/h"
// against "/h1" gives 0 - '1', which is negative.
constexpr int html_compare(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// Equal neighbours fail too, so each name has a single entry for the search to find.
constexpr bool html_tags_sorted() {
  for (std::uint8_t i = 1; i < HTML_TAG_COUNT; ++i)
    if (html_compare(HTML_TAGS[i - 1].name, HTML_TAGS[i].name) >= 0) return false;
  return true;
}
static_assert(html_tags_sorted(), "the tag table must stay sorted");

// The raw-text tags and the end tag each one waits for.
const char* html_raw_end(const char* tag) {
  // The second letter tells the three raw tags apart: 'c' in script, 't' in style, 'i' in title.
  // Another raw tag in the table needs its own case here, or it could wait for the wrong end tag.
  if (tag[1] == 'c') return "</script";
  return tag[1] == 't' ? "</style" : "</title";
}

// Input types that show a text entry: "text" and the newer kinds that are text to us.
std::uint8_t html_input_kind(const char* type) {
  static constexpr const char* TEXT_TYPES[] = {"text", "search", "email", "url", "tel", "number"};
  for (const char* text : TEXT_TYPES)
    if (text_same_folded(type, text)) return HTML_INPUT_TEXT;
  if (text_same_folded(type, "submit")) return HTML_INPUT_SUBMIT;
  if (text_same_folded(type, "image")) return HTML_INPUT_IMAGE;
  if (text_same_folded(type, "hidden")) return HTML_INPUT_HIDDEN;
  return HTML_INPUT_OTHER;
}

// "33" and "5px" give 33 and 5; a value without digits gives 0.
std::uint8_t html_input_size(const char* value) {
  std::uint16_t size = 0;
  // The loop stops once the size is past the limit, so it gets no higher than 33 * 10 + 9 = 339
  // and cannot overflow; "400" stops at 40 and gives 33.
  for (const char* c = value; *c >= '0' && *c <= '9' && size <= HTML_INPUT_SIZE_MAX; ++c)
    size = static_cast<std::uint16_t>(size * 10 + (*c - '0'));
  return static_cast<std::uint8_t>(size > HTML_INPUT_SIZE_MAX ? HTML_INPUT_SIZE_MAX : size);
}

// The charset named after "charset=" in a meta tag's content.
void html_content_charset(const char* content) {
  static constexpr char KEY[] = "charset=";
  for (const char* c = content; *c != 0; ++c) {
    std::uint8_t i = 0;
    while (KEY[i] != 0 && text_lower(c[i]) == KEY[i]) ++i;
    if (KEY[i] != 0) continue;
    char name[HTML_SHORT_SIZE];
    std::uint8_t n = 0;
    for (const char* v = c + i; n + 1 < HTML_SHORT_SIZE && *v != 0 && *v != ';' && *v != ' ' && *v != '"'; ++v)
      name[n++] = *v;
    name[n] = 0;
    html_meta_charset(name);
    return;
  }
}

void html_meta_attribute(const char* name, const char* value) {
  if (text_same_folded(name, "charset"))
    html_meta_charset(value);
  else if (text_same_folded(name, "content"))
    html_content_charset(value);
}

void html_input_end() {
  // Inputs are dropped in other modes; in form mode p.form_name and p.form_action come from the
  // form's own tag.
  if (p.mode != HTML_MODE_FORM) return;
  const HtmlTagAttributes& a = p.attrs;
  switch (a.input_kind) {
    case HTML_INPUT_DEFAULT:
    case HTML_INPUT_TEXT:
      if (a.name[0] != 0) {
        // A size of 0 means none was given or it had no digits, and the default width is used.
        page_add_text_entry(a.value, a.size > 0 ? a.size : PAGE_DEFAULT_ENTRY_SIZE, a.name, p.form_name,
                            p.form_action);
        // The entry did not pass through html_char, so the count of line breaks is cleared here:
        // the line now holds something.
        p.breaks = 0;
      }
      break;
    case HTML_INPUT_HIDDEN:
      page_add_hidden(a.value, a.name, p.form_name, p.form_action);
      break;
    case HTML_INPUT_SUBMIT:
    case HTML_INPUT_IMAGE: {
      // A button without a name still submits its form; only its own value is not sent.
      const char* label = a.value[0] != 0 ? a.value : a.input_kind == HTML_INPUT_IMAGE ? a.alt : "";
      page_add_submit(label[0] != 0 ? label : "Submit", a.name, p.form_name, p.form_action);
      p.breaks = 0;
      break;
    }
    default:
      break;
  }
}

// Blanks are treated as white space of the page is; the rest goes straight to the output, so a '<'
// in the text cannot open a tag.
void html_show_text(const char* text) {
  for (const char* c = text; *c != 0; ++c) {
    if (*c == ' ')
      html_space();
    else
      html_char(static_cast<std::uint8_t>(*c));
  }
}

void html_frame_end() {
  if (p.attrs.target[0] == 0) return;
  html_set_mode(HTML_MODE_TEXT);
  html_newline();
  html_show_text("[ ");
  page_add_link("frame", p.attrs.target);
  html_show_text(" ]");
  html_newline();
}

void html_act(HtmlAction action) {
  switch (action) {
    case HTML_A_LINK:
      if (p.attrs.target[0] == 0) break;  // a name anchor: its text is plain text
      html_close_link();                  // a link left open ends where the next begins
      text_copy(p.link_address, p.attrs.target, HTML_VALUE_SIZE);
      html_set_mode(HTML_MODE_LINK);
      p.link_text_len = 0;
      break;
    case HTML_A_LINK_END:
      html_close_link();
      break;
    case HTML_A_BODY:
      p.mode = p.previous_mode = HTML_MODE_TEXT;
      p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_HEAD);
      break;
    case HTML_A_BREAK:
      html_newline();
      break;
    case HTML_A_BLOCK:
      html_line_end();
      break;
    case HTML_A_PARAGRAPH:
      html_paragraph();
      break;
    case HTML_A_ITEM:
      html_line_end();
      html_show_text("* ");
      p.bullet = !p.hidden;
      break;
    case HTML_A_CELL:
      html_space();
      break;
    case HTML_A_CENTER:
      html_line_end();
      page_set_center(PAGE_CENTER);
      break;
    case HTML_A_CENTER_END:
      html_line_end();
      page_set_center(PAGE_CENTER_OFF | PAGE_CENTER);
      break;
    case HTML_A_PRE:
    case HTML_A_PRE_END:
      html_line_end();
      p.pre = action == HTML_A_PRE;
      p.pre_start = p.pre;
      page_set_preformatted(p.pre);
      break;
    case HTML_A_FRAME:
      html_frame_end();
      break;
    case HTML_A_IMAGE:
      if (p.attrs.alt[0] == 0) break;
      html_char('<');
      html_show_text(p.attrs.alt);
      html_char('>');
      break;
    case HTML_A_FORM:
      html_set_mode(HTML_MODE_FORM);
      text_copy(p.form_action, p.attrs.target, HTML_ACTION_SIZE);
      text_copy(p.form_name, p.attrs.name, HTML_SHORT_SIZE);
      break;
    case HTML_A_FORM_END:
      html_set_mode(HTML_MODE_TEXT);
      p.form_action[0] = p.form_name[0] = 0;
      break;
    case HTML_A_INPUT:
      html_input_end();
      break;
    case HTML_A_RAW:
      p.state = HTML_S_RAWTEXT;
      p.raw_end = html_raw_end(p.tag);
      p.raw_match = 0;
      break;
    case HTML_A_SELECT:
      p.hidden = static_cast<std::uint8_t>(p.hidden | HTML_HIDE_SELECT);
      break;
    case HTML_A_SELECT_END:
      p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_SELECT);
      break;
    case HTML_A_HEAD:
      p.hidden = static_cast<std::uint8_t>(p.hidden | HTML_HIDE_HEAD);
      break;
    case HTML_A_HEAD_END:
      p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_HEAD);
      break;
    case HTML_A_META:
      break;  // its attributes did the work
  }
}

}  // namespace

// The tokenizer has already folded the name to lower case, so an exact comparison is enough.
// "!doctype" sorts before every entry: last falls to -1, which is why the bounds are signed, and
// the result is HTML_TAG_NONE.
std::uint8_t html_find_tag(const char* name) {
  int first = 0;
  int last = HTML_TAG_COUNT - 1;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const int order = html_compare(name, HTML_TAGS[middle].name);
    if (order == 0) return static_cast<std::uint8_t>(middle);
    if (order < 0)
      last = middle - 1;
    else
      first = middle + 1;
  }
  return HTML_TAG_NONE;
}

void html_tag_begin() {
  p.tag_index = p.tag_long ? HTML_TAG_NONE : html_find_tag(p.tag);
  // Zeros mean empty strings, the default input kind and no size, so nothing of the previous tag
  // remains.
  p.attrs = HtmlTagAttributes{};
}

void html_tag_attribute(const char* name, const char* value) {
  if (p.tag_index == HTML_TAG_NONE) return;
  HtmlTagAttributes& a = p.attrs;
  const HtmlAction action = HTML_TAGS[p.tag_index].action;
  if (action == HTML_A_META) {
    html_meta_attribute(name, value);
  } else if ((action == HTML_A_LINK && text_same_folded(name, "href")) ||
             (action == HTML_A_FRAME && text_same_folded(name, "src")) ||
             (action == HTML_A_FORM && text_same_folded(name, "action"))) {
    text_copy(a.target, value, HTML_VALUE_SIZE);
  } else if (text_same_folded(name, "alt")) {
    text_copy(a.alt, value, HTML_VALUE_SIZE);
  } else if (text_same_folded(name, "name")) {
    text_copy(a.name, value, HTML_SHORT_SIZE);
  } else if (text_same_folded(name, "value")) {
    text_copy(a.value, value, HTML_INPUT_VALUE_SIZE);
  } else if (text_same_folded(name, "type")) {
    a.input_kind = html_input_kind(value);
  } else if (text_same_folded(name, "size")) {
    a.size = html_input_size(value);
  }
}

void html_tag_end() {
  if (p.tag_index != HTML_TAG_NONE) html_act(HTML_TAGS[p.tag_index].action);
}
