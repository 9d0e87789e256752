// The message rows and the reading view. A message read arrives as the
// screen's characters, '\n' ending a line; its lines are wrapped at word
// ends into rows of the text area's width. Nine rows make a screen: once a
// tenth begins, the screen is full and the reading pauses until Down; the
// few rows that one byte of the message can still bring (an attachment's
// name) wait for the next screen. An HTML-only message is shown as its text
// with the tags dropped.
#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "gui/gui.h"

GuiWidget mail_down_button, mail_delete_button;

namespace {

constexpr std::uint8_t W = MAIL_TEXT_COLUMNS, ROWS = MAIL_TEXT_ROWS;
constexpr std::uint8_t MAIL_WAITING_ROWS = 24;  // rows past a full screen, kept for the next
constexpr std::uint8_t MAIL_FROM_SHOWN = 14;     // of a sender, on a message row
constexpr std::uint8_t MAIL_HEAD_W = MAIL_TEXT_COLUMNS + 2;
constexpr std::uint8_t MAIL_TAG_NAME = 8;
constexpr std::uint8_t MAIL_ENTITY_MAX = 8;

char mail_rows[POP3_LIST_MAX][MAIL_ROW_TEXT + 1];

GuiWidget mail_from_label, mail_subject_shown, mail_read_area;
char mail_read_from[MAIL_HEAD_W + 1];
char mail_read_subject[MAIL_HEAD_W + 1];
char mail_screen[ROWS * W + 1];  // the rows shown, each padded to the width
std::uint8_t mail_screen_rows;
char mail_waiting[MAIL_WAITING_ROWS][W];
std::uint8_t mail_waiting_len[MAIL_WAITING_ROWS];
std::uint8_t mail_waiting_rows;
char mail_line[W + 1];  // the row being filled
std::uint8_t mail_line_len;
bool mail_reading;
std::uint8_t mail_row_read;

// An HTML-only message: its text, tags dropped, a few entities read, blanks
// folded, block tags making line breaks; what <style> and <script> hold is no text.
struct MailHtml {
  bool in_tag, in_entity, skipping, blank;
  char tag[MAIL_TAG_NAME + 1];
  std::uint8_t tag_len;
  bool closing;
  bool name_over;  // the tag's name has ended: its attributes follow
  bool lt;         // in a style or a script: the byte before was '<'
  char entity[MAIL_ENTITY_MAX + 1];
  std::uint8_t entity_len;
  MimeText text;
};
MailHtml mail_html;

void mail_copy_shown(char* out, std::uint8_t size, const char* a, const char* b) {
  std::uint8_t n = 0;
  for (const char* p = a; p != nullptr && *p != '\0' && n < size; ++p) out[n++] = *p;
  for (const char* p = b; p != nullptr && *p != '\0' && n < size; ++p) out[n++] = *p;
  out[n] = '\0';
}

// A finished row: onto the screen while it has room, else to wait.
void mail_put_row(const char* text, std::uint8_t length) {
  if (mail_screen_rows < ROWS) {
    char* cells = mail_screen + mail_screen_rows * W;
    for (std::uint8_t i = 0; i < W; ++i) cells[i] = i < length ? text[i] : ' ';
    ++mail_screen_rows;
    return;
  }
  if (mail_waiting_rows >= MAIL_WAITING_ROWS) return;  // more than one byte can bring: never reached
  for (std::uint8_t i = 0; i < length; ++i) mail_waiting[mail_waiting_rows][i] = text[i];
  mail_waiting_len[mail_waiting_rows++] = length;
}

// The row is full and a character follows: it breaks after its last space,
// or, a word longer than the row, at the width.
void mail_wrap() {
  std::uint8_t cut = mail_line_len;
  while (cut > 0 && mail_line[cut - 1] != ' ') --cut;
  if (cut == 0) cut = mail_line_len;
  std::uint8_t shown = cut;
  while (shown > 0 && mail_line[shown - 1] == ' ') --shown;
  mail_put_row(mail_line, shown);
  std::uint8_t rest = 0;
  for (std::uint8_t i = cut; i < mail_line_len; ++i) mail_line[rest++] = mail_line[i];
  mail_line_len = rest;
}

void mail_put_char(char c) {
  if (c == '\n') {
    mail_put_row(mail_line, mail_line_len);
    mail_line_len = 0;
    return;
  }
  if (mail_line_len == W) {
    if (c == ' ') return;  // a space at a row's end is the break itself
    mail_wrap();
  }
  mail_line[mail_line_len++] = c;
}

void mail_text(void*, const char* text, std::uint8_t length) {
  for (std::uint8_t i = 0; i < length; ++i) mail_put_char(text[i]);
}

void mail_html_put(void*, const char* text, std::uint8_t length) {
  for (std::uint8_t i = 0; i < length; ++i) {
    const char c = text[i] == '\n' ? ' ' : text[i];
    if (c == ' ') {
      if (mail_html.blank) continue;
      mail_html.blank = true;
    } else {
      mail_html.blank = false;
    }
    mail_put_char(c);
  }
}

void mail_html_break() {
  if (mail_line_len > 0) mail_put_char('\n');
  mail_html.blank = true;
}

bool mail_tag_is(const char* name) {
  std::uint8_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i >= mail_html.tag_len || i >= MAIL_TAG_NAME || mail_html.tag[i] != name[i]) return false;
  return i == mail_html.tag_len;
}

void mail_tag_end() {
  const char* blocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table", "ul", "ol"};
  for (const char* block : blocks)
    if (mail_tag_is(block)) mail_html_break();
  if (mail_tag_is("style") || mail_tag_is("script")) mail_html.skipping = !mail_html.closing;
}

void mail_entity_end() {
  struct Named {
    const char* name;
    std::uint8_t byte;
  };
  const Named names[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"nbsp", ' '}, {"apos", '\''}};
  mail_html.entity[mail_html.entity_len] = '\0';
  for (const Named& n : names) {
    std::uint8_t i = 0;
    while (n.name[i] != '\0' && n.name[i] == mail_html.entity[i]) ++i;
    if (n.name[i] == '\0' && mail_html.entity[i] == '\0') return mime_text_byte(&mail_html.text, n.byte);
  }
  mime_text_byte(&mail_html.text, '?');  // one this view does not know
}

void mail_html_byte(std::uint8_t b) {
  MailHtml& h = mail_html;
  if (h.in_tag) {
    if (b == '>') {
      h.in_tag = false;
      mail_tag_end();
    } else if (h.tag_len == 0 && b == '/' && !h.closing) {
      h.closing = true;
    } else if (!h.name_over && b != ' ' && b != '\t' && b != '\r' && b != '\n' && b != '/') {
      // A name longer than any this view knows matches none.
      if (h.tag_len < MAIL_TAG_NAME) h.tag[h.tag_len] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      if (h.tag_len <= MAIL_TAG_NAME) ++h.tag_len;
    } else if (h.tag_len > 0) {
      h.name_over = true;
    }
    return;
  }
  // In a style or a script only its end tag is a tag: "a < b" is its text.
  if (h.skipping) {
    if (h.lt && b == '/') {
      h.in_tag = h.closing = true;
      h.name_over = false;
      h.tag_len = 0;
    }
    h.lt = b == '<';
    return;
  }
  if (b == '<') {
    h.in_tag = true;
    h.closing = false;
    h.name_over = false;
    h.tag_len = 0;
    return;
  }
  if (h.in_entity) {
    if (b == ';' || h.entity_len >= MAIL_ENTITY_MAX) {
      h.in_entity = false;
      mail_entity_end();
      if (b == ';') return;
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      h.entity[h.entity_len++] = static_cast<char>(b);
      return;
    } else {
      h.in_entity = false;
      mail_entity_end();
    }
  }
  if (b == '&') {
    h.in_entity = true;
    h.entity_len = 0;
    return;
  }
  mime_text_byte(&h.text, b);
}

void mail_html_bytes(void*, const std::uint8_t* bytes, std::uint16_t length) {
  for (std::uint16_t i = 0; i < length; ++i) mail_html_byte(bytes[i]);
}

void mail_screen_clear() {
  for (std::uint16_t i = 0; i < ROWS * W; ++i) mail_screen[i] = ' ';
  mail_screen[ROWS * W] = '\0';
  mail_screen_rows = 0;
}

}  // namespace

char* mail_row_text(std::uint8_t i) { return mail_rows[i]; }

void mail_rows_fill() {
  for (std::uint8_t i = 0; i < POP3_LIST_MAX; ++i) {
    char* out = mail_rows[i];
    out[0] = '\0';
    if (i >= pop3_client_listed()) continue;
    const MimeSummary* s = pop3_client_summary(i);
    std::uint8_t n = 0;
    const char* from = s->from[0] != '\0' ? s->from : "(no sender)";
    for (; from[n] != '\0' && n < MAIL_FROM_SHOWN; ++n) out[n] = from[n];
    while (n < MAIL_FROM_SHOWN + 1) out[n++] = ' ';
    const char* subject = s->subject[0] != '\0' ? s->subject : "(no subject)";
    for (std::uint8_t j = 0; subject[j] != '\0' && n < MAIL_ROW_TEXT; ++j) out[n++] = subject[j];
    out[n] = '\0';
  }
}

void mail_reading_add(GuiWindow* window, std::uint8_t row) {
  const MimeSummary* s = pop3_client_summary(row);
  mail_copy_shown(mail_read_from, MAIL_HEAD_W, "From: ", s->from);
  mail_copy_shown(mail_read_subject, MAIL_HEAD_W, "Subject: ", s->subject);
  mail_screen_clear();
  mail_waiting_rows = 0;
  mail_line_len = 0;
  mail_html = MailHtml{};
  mail_html.blank = true;
  mime_text_start(&mail_html.text, MIME_CS_RAW, MimeTextSink{mail_html_put, nullptr});
  mail_reading = true;
  mail_row_read = row;
  constexpr std::uint8_t B = GUI_BUTTON, L = GUI_LABEL;
  const GuiPlace places[] = {
      {&mail_from_label, L, 0, 8, MAIL_HEAD_W, 1, 0, mail_read_from},
      {&mail_subject_shown, L, 0, 9, MAIL_HEAD_W, 1, 0, mail_read_subject},
      {&mail_read_area, L, 1, 11, W, ROWS, 0, mail_screen},
      {&mail_down_button, B, 0, 20, 4, 0, 0, "Down"},
      {&mail_delete_button, B, MAIL_HEAD_W - 8, 20, 6, 0, 0, "Delete"},
  };
  gui_widgets_place(window, places, sizeof places / sizeof places[0]);
  window->focused = &mail_down_button;
}

bool mail_reading_shown() { return mail_reading; }
void mail_reading_hide() { mail_reading = false; }
std::uint8_t mail_reading_row() { return mail_row_read; }

MimeBodySink mail_reading_sink() { return MimeBodySink{mail_text, mail_html_bytes, nullptr}; }

void mail_reading_html_charset(MimeCharset charset) { mime_text_charset(&mail_html.text, charset); }

bool mail_reading_full() { return mail_screen_rows == ROWS && (mail_waiting_rows > 0 || mail_line_len > 0); }

void mail_reading_end() {
  mime_text_flush(&mail_html.text);
  if (mail_line_len > 0) mail_put_row(mail_line, mail_line_len);
  mail_line_len = 0;
  gui_widget_redraw(&mail_read_area);
}

void mail_reading_down() {
  if (!mail_reading) return;
  if (mail_screen_rows < ROWS || !mail_reading_full()) {
    // Nothing beyond this screen: the message has ended here, or it is still coming.
    mail_set_status(pop3_client_busy() ? "Reading message..." : "End of message.");
    return;
  }
  mail_screen_clear();
  std::uint8_t moved = 0;
  while (moved < mail_waiting_rows && mail_screen_rows < ROWS) {
    mail_put_row(mail_waiting[moved], mail_waiting_len[moved]);
    ++moved;
  }
  for (std::uint8_t i = moved; i < mail_waiting_rows; ++i) {
    for (std::uint8_t c = 0; c < mail_waiting_len[i]; ++c) mail_waiting[i - moved][c] = mail_waiting[i][c];
    mail_waiting_len[i - moved] = mail_waiting_len[i];
  }
  mail_waiting_rows = static_cast<std::uint8_t>(mail_waiting_rows - moved);
  gui_widget_redraw(&mail_read_area);
  if (!mail_reading_full()) pop3_client_resume();
}
