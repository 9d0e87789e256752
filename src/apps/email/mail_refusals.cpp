// What the server refused in the last dialogue: every refused recipient with
// the reply's code and the server's own text, or the message's refusal, and
// the window that lists them ("Refusals" in the E-mail menu).
#include "apps/email/mail_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"

GuiWindow mail_refusals_window;

namespace {

constexpr std::uint8_t MAIL_LIST_W = MAIL_STATUS_WIDTH, MAIL_LIST_H = 20;
// The list shows at most one refusal a row: those past its rows are only
// counted ("N more not shown").
constexpr std::uint8_t MAIL_REFUSALS_MAX = MAIL_LIST_H;
constexpr std::uint8_t MAIL_LIST_INDENT = 2;

struct MailRefusal {
  const char* recipient;  // in the envelope, which stays until the next Send; null for the message
  std::uint16_t code;
  char text[SMTP_TEXT_MAX + 1];
};
MailRefusal mail_refusals[MAIL_REFUSALS_MAX];
std::uint16_t mail_refusal_count;  // all of them, also those beyond the table

GuiWidget mail_list_label;
char mail_list_text[MAIL_LIST_W * MAIL_LIST_H + 1];

void mail_record(const char* recipient, std::uint16_t code, const char* text) {
  if (mail_refusal_count < MAIL_REFUSALS_MAX) {
    MailRefusal& r = mail_refusals[mail_refusal_count];
    r.recipient = recipient;
    r.code = code;
    std::uint8_t n = 0;
    for (; text != nullptr && text[n] != '\0' && n < SMTP_TEXT_MAX; ++n) r.text[n] = text[n];
    r.text[n] = '\0';
  }
  ++mail_refusal_count;
}

// One row of the list: `text` from the indent, cut at the row's end.
void mail_list_row(std::uint8_t row, std::uint8_t indent, const char* a, const char* b = "") {
  char* cells = mail_list_text + row * MAIL_LIST_W;
  MailWriter w{reinterpret_cast<std::uint8_t*>(cells + indent), static_cast<std::uint16_t>(MAIL_LIST_W - indent), 0};
  const char* const parts[] = {a, b};
  for (const char* part : parts)
    for (const char* p = part; *p != '\0'; ++p) {
      const auto c = static_cast<std::uint8_t>(*p);
      mail_put_byte(&w, c < 0x80 ? c : '?');
    }
}

void mail_list_build() {
  for (std::uint16_t i = 0; i < MAIL_LIST_W * MAIL_LIST_H; ++i) mail_list_text[i] = ' ';
  mail_list_text[MAIL_LIST_W * MAIL_LIST_H] = '\0';
  const std::uint16_t kept = mail_refusal_count < MAIL_REFUSALS_MAX ? mail_refusal_count : MAIL_REFUSALS_MAX;
  if (kept == 0) {
    mail_list_row(0, 0, "Nothing was refused.");
    return;
  }
  // Two rows each, the address and the server's answer, while they fit;
  // otherwise one row each, the code before the address.
  const bool roomy = kept * 2 <= MAIL_LIST_H;
  std::uint8_t row = 0;
  for (std::uint16_t i = 0; i < kept && row < MAIL_LIST_H; ++i) {
    const MailRefusal& r = mail_refusals[i];
    char code[TEXT_DECIMAL_SIZE + 1];
    text_decimal(r.code, 3, code);
    const char* who = r.recipient != nullptr ? r.recipient : "The message";
    if (roomy) {
      mail_list_row(row++, 0, who);
      code[3] = ' ';
      code[4] = '\0';
      mail_list_row(row++, MAIL_LIST_INDENT, code, r.text);
    } else if (row + 1 == MAIL_LIST_H && i + 1 < mail_refusal_count) {
      char more[TEXT_DECIMAL_SIZE];
      text_decimal(static_cast<std::uint32_t>(mail_refusal_count - i), 1, more);
      mail_list_row(row++, 0, more, " more not shown");
    } else {
      code[3] = ' ';
      code[4] = '\0';
      mail_list_row(row++, 0, code, who);
    }
  }
}

}  // namespace

void smtp_refused(const char* recipient, std::uint16_t code, const char* text) { mail_record(recipient, code, text); }

void mail_refusals_clear() { mail_refusal_count = 0; }

void mail_refusal_of_message(std::uint16_t code, const char* text) {
  if (mail_refusal_count == 0) mail_record(nullptr, code, text);
}

void mail_refusal_of_login(std::uint16_t code, const char* text) {
  if (mail_refusal_count == 0) mail_record("The login", code, text);
}

std::uint16_t mail_refused_count() { return mail_refusal_count; }

void mail_refusals_build() {
  gui_window_new(&mail_refusals_window, MAIL_LIST_W, MAIL_LIST_H, "Refusals");
  mail_refusals_window.x = 1;
  mail_refusals_window.y = 0;
  const GuiPlace places[] = {{&mail_list_label, GUI_LABEL, 0, 0, MAIL_LIST_W, MAIL_LIST_H, 0, mail_list_text}};
  gui_widgets_place(&mail_refusals_window, places, 1);
  mail_refusals_window.focused = &mail_refusals_window.close_button;  // Enter closes the list
}

void mail_refusals_open() {
  mail_list_build();
  gui_window_open(&mail_refusals_window);
}
