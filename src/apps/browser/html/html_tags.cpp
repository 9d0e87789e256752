// The tags the parser knows and what each does. Attributes are collected as
// they are read and the tag acts once, at its '>'.
#include "apps/browser/html/html_parts.h"
#include "apps/browser/page/page.h"
#include "kernel/text.h"

namespace {

HtmlParser& p = html_parser;

// The actions in four groups by what they act on. Each group stays together:
// html_act tells them apart by their first members.
enum HtmlAction : std::uint8_t {
  // The lines of the text.
  HTML_A_BREAK,      // always a line break
  HTML_A_BLOCK,      // ends the line
  HTML_A_PARAGRAPH,  // ends the line and leaves a blank one
  HTML_A_ITEM,
  HTML_A_CELL,
  HTML_A_CENTER,
  HTML_A_CENTER_END,
  HTML_A_PRE,
  HTML_A_PRE_END,
  // Links and images.
  HTML_A_LINK,
  HTML_A_LINK_END,
  HTML_A_IMAGE,
  // Forms.
  HTML_A_FORM,
  HTML_A_FORM_END,
  HTML_A_INPUT,
  HTML_A_SELECT,
  HTML_A_SELECT_END,
  HTML_A_OPTION,
  HTML_A_OPTION_END,
  HTML_A_BUTTON,
  HTML_A_BUTTON_END,
  HTML_A_TEXTAREA,
  HTML_A_TEXTAREA_END,
  // The document itself.
  HTML_A_BODY,
  HTML_A_HEAD,
  HTML_A_HEAD_END,
  HTML_A_META,
  HTML_A_BASE,
  HTML_A_FRAME,
  HTML_A_RAW,  // content up to the matching end tag is not shown
};

struct HtmlTag {
  const char* name;
  HtmlAction action;
};

// Sorted in byte order for the binary search.
constexpr HtmlTag HTML_TAGS[] = {
    {"/a", HTML_A_LINK_END},        {"/address", HTML_A_BLOCK},     {"/blockquote", HTML_A_BLOCK},
    {"/button", HTML_A_BUTTON_END}, {"/center", HTML_A_CENTER_END}, {"/dd", HTML_A_BLOCK},
    {"/div", HTML_A_BLOCK},         {"/dl", HTML_A_BLOCK},          {"/dt", HTML_A_BLOCK},
    {"/form", HTML_A_FORM_END},     {"/h", HTML_A_BLOCK},           {"/h1", HTML_A_BLOCK},
    {"/h2", HTML_A_BLOCK},          {"/h3", HTML_A_BLOCK},          {"/h4", HTML_A_BLOCK},
    {"/h5", HTML_A_BLOCK},          {"/h6", HTML_A_BLOCK},          {"/head", HTML_A_HEAD_END},
    {"/ol", HTML_A_BLOCK},          {"/option", HTML_A_OPTION_END}, {"/p", HTML_A_BLOCK},
    {"/pre", HTML_A_PRE_END},       {"/select", HTML_A_SELECT_END}, {"/table", HTML_A_BLOCK},
    {"/textarea", HTML_A_TEXTAREA_END}, {"/ul", HTML_A_BLOCK},      {"a", HTML_A_LINK},
    {"address", HTML_A_BLOCK},      {"base", HTML_A_BASE},          {"blockquote", HTML_A_BLOCK},
    {"body", HTML_A_BODY},          {"br", HTML_A_BREAK},           {"button", HTML_A_BUTTON},
    {"center", HTML_A_CENTER},      {"dd", HTML_A_BLOCK},           {"div", HTML_A_BLOCK},
    {"dl", HTML_A_BLOCK},           {"dt", HTML_A_BLOCK},           {"form", HTML_A_FORM},
    {"frame", HTML_A_FRAME},        {"h1", HTML_A_PARAGRAPH},       {"h2", HTML_A_PARAGRAPH},
    {"h3", HTML_A_PARAGRAPH},       {"h4", HTML_A_PARAGRAPH},       {"h5", HTML_A_PARAGRAPH},
    {"h6", HTML_A_PARAGRAPH},       {"head", HTML_A_HEAD},          {"hr", HTML_A_BLOCK},
    {"iframe", HTML_A_FRAME},       {"img", HTML_A_IMAGE},          {"input", HTML_A_INPUT},
    {"li", HTML_A_ITEM},            {"meta", HTML_A_META},          {"ol", HTML_A_BLOCK},
    {"option", HTML_A_OPTION},      {"p", HTML_A_PARAGRAPH},        {"pre", HTML_A_PRE},
    {"script", HTML_A_RAW},         {"select", HTML_A_SELECT},      {"style", HTML_A_RAW},
    {"table", HTML_A_BLOCK},        {"td", HTML_A_CELL},            {"textarea", HTML_A_TEXTAREA},
    {"th", HTML_A_CELL},            {"title", HTML_A_RAW},          {"tr", HTML_A_BLOCK},
    {"ul", HTML_A_BLOCK},
};
constexpr std::uint8_t HTML_TAG_COUNT = sizeof HTML_TAGS / sizeof HTML_TAGS[0];

constexpr bool html_tags_sorted() {
  for (std::uint8_t i = 1; i < HTML_TAG_COUNT; ++i)
    if (text_compare(HTML_TAGS[i - 1].name, HTML_TAGS[i].name) >= 0) return false;
  return true;
}
static_assert(html_tags_sorted(), "the tag table must stay sorted");

// The raw-text tags and the end tag each one waits for.
const char* html_raw_end(const char* tag) {
  if (tag[0] == 't' && tag[1] == 'e') return "</textarea";
  if (tag[1] == 'c') return "</script";
  return tag[1] == 't' ? "</style" : "</title";
}

// Where the text's lines end, and how they are laid out.
void html_act_block(HtmlAction action) {
  switch (action) {
    case HTML_A_BREAK: html_newline(); break;
    case HTML_A_BLOCK: html_line_end(); break;
    case HTML_A_PARAGRAPH: html_paragraph(); break;
    case HTML_A_ITEM:
      html_line_end();
      html_show_text("* ");
      p.bullet = !p.hidden;
      break;
    case HTML_A_CELL: html_space(); break;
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
    default: break;
  }
}

// Links and images: text that stands for something else.
void html_act_link(HtmlAction action) {
  switch (action) {
    case HTML_A_LINK:
      if (p.attrs.target[0] == 0) break;  // a name anchor: its text is plain text
      html_close_link();                  // a link left open ends where the next begins
      html_set_mode(HTML_MODE_LINK);
      page_link_begin(p.attrs.target);
      break;
    case HTML_A_LINK_END: html_close_link(); break;
    case HTML_A_IMAGE:
      if (p.attrs.target[0] == 0) break;  // its alt
      html_char('<');
      html_show_text(p.attrs.target);
      html_char('>');
      break;
    default: break;
  }
}

void html_act_form(HtmlAction action) {
  switch (action) {
    case HTML_A_FORM:
      html_set_mode(HTML_MODE_FORM);
      page_form_begin(++p.forms, p.attrs.target, p.attrs.post);
      break;
    case HTML_A_FORM_END:
      html_button_end();  // a button left open ends with its form, its text with it
      html_set_mode(HTML_MODE_TEXT);
      page_form_end();
      break;
    case HTML_A_INPUT: html_input_end(); break;
    case HTML_A_SELECT: html_select_start(); break;
    case HTML_A_SELECT_END: html_select_stop(); break;
    case HTML_A_OPTION: html_option_start(); break;
    case HTML_A_OPTION_END: html_option_end(); break;
    case HTML_A_BUTTON: html_button_start(); break;
    case HTML_A_BUTTON_END: html_button_end(); break;
    case HTML_A_TEXTAREA:
      html_textarea_start();
      p.raw_end = html_raw_end(p.tag);
      break;
    case HTML_A_TEXTAREA_END: html_textarea_end(); break;
    default: break;
  }
}

// The document as a whole: its head and body, what it says of itself, the
// frames it is made of, and the text it does not show.
void html_act_document(HtmlAction action) {
  switch (action) {
    case HTML_A_BODY:
      p.mode = p.previous_mode = HTML_MODE_TEXT;
      p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_HEAD);
      break;
    case HTML_A_HEAD: p.hidden = static_cast<std::uint8_t>(p.hidden | HTML_HIDE_HEAD); break;
    case HTML_A_HEAD_END: p.hidden = static_cast<std::uint8_t>(p.hidden & ~HTML_HIDE_HEAD); break;
    case HTML_A_META: html_meta_end(); break;  // its attributes did the rest
    case HTML_A_BASE:
      if (p.attrs.target[0] != 0) page_set_base(p.attrs.target);
      break;
    case HTML_A_FRAME: html_frame_end(); break;
    case HTML_A_RAW:
      p.state = HTML_S_RAWTEXT;
      p.raw_end = html_raw_end(p.tag);
      p.raw_match = 0;
      break;
    default: break;
  }
}

void html_act(HtmlAction action) {
  if (action < HTML_A_LINK)
    html_act_block(action);
  else if (action < HTML_A_FORM)
    html_act_link(action);
  else if (action < HTML_A_BODY)
    html_act_form(action);
  else
    html_act_document(action);
}

}  // namespace

std::uint8_t html_find_tag(const char* name) {
  int first = 0;
  int last = HTML_TAG_COUNT - 1;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const int order = text_compare(name, HTML_TAGS[middle].name);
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
  p.attrs = HtmlTagAttributes{};
}

void html_tag_attribute(const char* name, const char* value) {
  if (p.tag_index == HTML_TAG_NONE) return;
  HtmlTagAttributes& a = p.attrs;
  const HtmlAction action = HTML_TAGS[p.tag_index].action;
  if (action == HTML_A_META) {
    html_meta_attribute(name, value);
  } else if ((action == HTML_A_LINK && text_same_folded(name, "href")) ||
             (action == HTML_A_BASE && text_same_folded(name, "href")) ||
             (action == HTML_A_FRAME && text_same_folded(name, "src")) ||
             (action == HTML_A_FORM && text_same_folded(name, "action"))) {
    text_copy(a.target, value, HTML_VALUE_SIZE);
  } else if ((action == HTML_A_IMAGE || action == HTML_A_INPUT) && text_same_folded(name, "alt")) {
    text_copy(a.target, value, HTML_VALUE_SIZE);
  } else if (text_same_folded(name, "name")) {
    text_copy(a.name, value, HTML_SHORT_SIZE);
  } else if (text_same_folded(name, "value")) {
    text_copy(a.value, value, HTML_INPUT_VALUE_SIZE);
    a.has_value = true;
  } else if (text_same_folded(name, "type")) {
    a.input_kind = html_input_kind(value);
  } else if (text_same_folded(name, "size") || text_same_folded(name, "cols")) {
    a.size = html_input_size(value);
  } else if (text_same_folded(name, "rows")) {
    a.rows = html_input_size(value);
  } else if (text_same_folded(name, "checked") || text_same_folded(name, "selected")) {
    a.checked = true;
  } else if (text_same_folded(name, "method")) {
    a.post = text_same_folded(value, "post");
  }
}

void html_tag_end() {
  if (p.tag_index != HTML_TAG_NONE) html_act(HTML_TAGS[p.tag_index].action);
}
