// The parser's pieces, shared by its files: the decoding of bytes
// (html_parser.cpp), the tokenizer (html_tokenizer.cpp), character
// references (html_refs.cpp), the tag table and the tag actions
// (html_tags.cpp), the forms (html_forms.cpp), the document's own tags
// (html_head.cpp) and the text it hands to the layout (html_output.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/html/html.h"
#include "capacities.h"
#include "kernel/unicode.h"

// Tokenizer states.
constexpr std::uint8_t HTML_S_TEXT = 1;
constexpr std::uint8_t HTML_S_TAG = 2;        // the tag's name
constexpr std::uint8_t HTML_S_ATTR = 3;       // an attribute's name, or between attributes
constexpr std::uint8_t HTML_S_AFTERATTR = 4;  // after a name: '=' or the next name
constexpr std::uint8_t HTML_S_VALUE = 5;      // an unquoted value, or the blanks before a value
constexpr std::uint8_t HTML_S_QUOTED = 6;
constexpr std::uint8_t HTML_S_COMMENT = 7;
constexpr std::uint8_t HTML_S_RAWTEXT = 8;  // script, style, title: up to the matching end tag
constexpr std::uint8_t HTML_S_PLAIN = 9;    // a text/plain body

// Output modes: where text goes.
constexpr std::uint8_t HTML_MODE_TEXT = 1;
constexpr std::uint8_t HTML_MODE_LINK = 2;
constexpr std::uint8_t HTML_MODE_FORM = 3;

// Why text is hidden; tracked apart from the modes.
constexpr std::uint8_t HTML_HIDE_HEAD = 0x01;
constexpr std::uint8_t HTML_HIDE_SELECT = 0x02;

constexpr std::uint8_t HTML_INPUT_DEFAULT = 0;
constexpr std::uint8_t HTML_INPUT_TEXT = 1;
constexpr std::uint8_t HTML_INPUT_HIDDEN = 2;
constexpr std::uint8_t HTML_INPUT_SUBMIT = 3;
constexpr std::uint8_t HTML_INPUT_IMAGE = 4;
constexpr std::uint8_t HTML_INPUT_OTHER = 5;
constexpr std::uint8_t HTML_INPUT_PASSWORD = 6;
constexpr std::uint8_t HTML_INPUT_CHECKBOX = 7;
constexpr std::uint8_t HTML_INPUT_RADIO = 8;

constexpr std::uint8_t HTML_NAME_SIZE = 21;    // tag and attribute names: 20 characters
// Attribute values: an address and one more character, which tells a value
// too long to be an address.
constexpr std::uint8_t HTML_VALUE_SIZE = CAP_ADDRESS_SIZE + 1;
constexpr std::uint8_t HTML_SHORT_SIZE = 20;        // form and input names
constexpr std::uint8_t HTML_INPUT_VALUE_SIZE = 65;  // a hidden input's token; what is shown is cut shorter
constexpr std::uint8_t HTML_LABEL_SIZE = 100;       // a button's or an option's text
constexpr std::uint8_t HTML_TEXTAREA_SIZE = 133;    // a text area's first text: its rows of a line each
constexpr std::uint8_t HTML_INPUT_SIZE_MAX = 33;
constexpr std::uint8_t HTML_REF_SIZE = 10;  // the longest reference worth reading: "#x10FFFF" and more
constexpr std::uint8_t HTML_TAB = 8;

// What the tag in hand has said so far, for its action at its end.
struct HtmlTagAttributes {
  // href of a link or a base, src of a frame, action of a form, content of a
  // meta; the alt of an image or an image button, which has none of those.
  char target[HTML_VALUE_SIZE];
  char name[HTML_SHORT_SIZE];
  char value[HTML_INPUT_VALUE_SIZE];
  bool has_value;     // an option's value may be empty
  bool checked;       // also an option's "selected"
  bool post;          // a form's method
  bool refresh;       // a meta tag's http-equiv
  std::uint8_t input_kind;  // also a button's type
  std::uint8_t size;        // also a text area's cols
  std::uint8_t rows;
};

struct HtmlParser {
  std::uint8_t state;
  std::uint8_t quote;
  char tag[HTML_NAME_SIZE];
  std::uint8_t tag_len;  // also the dash count inside a comment
  bool tag_long;
  std::uint8_t tag_index;  // in the tag table, once the name is complete
  char attr[HTML_NAME_SIZE];
  std::uint8_t attr_len;
  bool attr_long;
  char value[HTML_VALUE_SIZE];
  std::uint8_t value_len;
  bool value_long;
  HtmlTagAttributes attrs;

  const char* raw_end;     // "</script" and the like, while in HTML_S_RAWTEXT
  std::uint8_t raw_match;  // how much of it has been seen

  bool ref_open;  // after a '&': the reference's characters are in `ref`
  char ref[HTML_REF_SIZE];
  std::uint8_t ref_len;

  CsUtf8 utf8;  // the UTF-8 sequence being decoded
  std::uint8_t charset;
  bool charset_fixed;  // set by the response: a meta tag changes nothing

  std::uint8_t mode;
  std::uint8_t previous_mode;
  std::uint8_t hidden;
  bool pre;
  bool pre_start;         // right after <pre>: a line feed there is not shown
  bool last_space;        // the last output was white space or a line break
  bool bullet;            // a list item's bullet is all its line holds yet
  std::uint8_t breaks;    // line breaks since the last text: 2 is a paragraph's blank line
  std::uint16_t forms;  // forms begun in the document: the open one's number

  // What is collected instead of shown: an option's or a button's text.
  bool collecting;
  char label[HTML_LABEL_SIZE];
  std::uint8_t label_len;
  bool option_open;
  bool option_selected;
  bool option_has_value;
  char option_value[HTML_INPUT_VALUE_SIZE];
  bool button_open;
  char control_name[HTML_SHORT_SIZE];  // of the open button or text area
  char button_value[HTML_INPUT_VALUE_SIZE];
  std::uint8_t textarea_rows, textarea_cols;
  char textarea_text[HTML_TEXTAREA_SIZE];
  std::uint16_t textarea_len;  // bytes seen, stored or not
};

extern HtmlParser html_parser;

// Tokenizer (html_tokenizer.cpp): a byte that may be markup.
void html_handle(std::uint8_t c);
void html_append_value(std::uint8_t c);
bool html_in_value();  // inside an attribute's value
// A byte of a text area's text (raw text up to its end tag).
void html_textarea_byte(std::uint8_t c);

// Decoding (html_parser.cpp): a character that is not markup, wherever it stands.
void html_literal(std::uint8_t c);
void html_literal_code(std::uint32_t code_point);

// Character references (html_refs.cpp): after a '&', each byte goes to
// html_ref_byte first, true when it belonged to the reference.
void html_open_ref();
bool html_ref_byte(std::uint8_t c);
void html_ref_flush();  // the '&' and what followed it, as written

inline bool html_is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool html_is_space(std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// Output (html_output.cpp).
void html_char(std::uint8_t c);  // a visible character of text
void html_space();               // white space in text
void html_newline();             // a line break, always
void html_line_end();            // ends the line unless it is empty
void html_paragraph();           // ends the line and leaves one blank line
void html_tab();                 // a tab inside pre
void html_set_mode(std::uint8_t mode);
void html_close_link();
void html_output_reset();
void html_show_text(const char* text);  // a text of the browser's own, its blanks as white space

// Character references (html_refs.cpp): the character of a reference's
// name ("amp", "#38", "#x26"), or false when it names none.
bool html_ref_lookup(const char* name, std::uint8_t len, std::uint32_t* code_point);

// Tags (html_tags.cpp).
constexpr std::uint8_t HTML_TAG_NONE = 0xFF;
std::uint8_t html_find_tag(const char* name);
void html_tag_begin();                               // the name is complete
void html_tag_attribute(const char* name, const char* value);
void html_tag_end();                                 // at its '>'

// Forms (html_forms.cpp): the input's type attribute and "size" (also a
// text area's rows and cols), and the actions of the form tags.
std::uint8_t html_input_kind(const char* type);
std::uint8_t html_input_size(const char* value);
void html_input_end();
void html_select_start();
void html_select_stop();
void html_option_start();
void html_option_end();
void html_button_start();
void html_button_end();
void html_textarea_start();  // the text area's text is raw text up to its end tag
void html_textarea_end();

// The document's own tags (html_head.cpp): a meta tag's attributes as they
// come, and the ends of a meta tag and of a frame.
void html_meta_attribute(const char* name, const char* value);
void html_meta_end();
void html_frame_end();

// A charset named by the page itself: the response's word wins.
void html_meta_charset(const char* name);
