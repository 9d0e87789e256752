// Feeds arbitrary bytes to the reading view as a message read over POP3
// would reach it: through the body reader (multiparts, encodings, charsets,
// HTML) into the rows, turning the screen whenever it is full, as Down does.
// The screen shows only printable cells, it never holds more rows than the
// text area, and a full screen always turns.
#include <cstddef>
#include <cstdint>

#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "gui/gui.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

GuiWindow fuzz_window;
MimeBody fuzz_body;

const GuiWidget* fuzz_area() {
  for (const GuiWidget* w = fuzz_window.passive; w != nullptr; w = w->next)
    if (w->type == GUI_LABEL && w->h == MAIL_TEXT_ROWS) return w;
  return nullptr;
}

void fuzz_screen_ok() {
  const GuiWidget* area = fuzz_area();
  fuzz_check(area != nullptr);
  for (int i = 0; i < MAIL_TEXT_ROWS * MAIL_TEXT_COLUMNS; ++i)
    fuzz_check(static_cast<std::uint8_t>(area->text[i]) >= 0x20);
  fuzz_check(area->text[MAIL_TEXT_ROWS * MAIL_TEXT_COLUMNS] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gui_window_new(&fuzz_window, MAIL_TEXT_COLUMNS + 2, 22, "E-mail");
  mail_reading_add(&fuzz_window, 0);
  mime_body_start(&fuzz_body, mail_reading_sink());
  for (std::size_t i = 0; i < size; ++i) {
    mime_body_byte(&fuzz_body, data[i]);
    mail_reading_html_charset(fuzz_body.html_charset);
    for (int turns = 0; mail_reading_full(); ++turns) {
      fuzz_check(turns < 8);  // one byte brings a few rows at most
      mail_reading_down();
    }
    fuzz_screen_ok();
  }
  mime_body_end(&fuzz_body);
  mail_reading_end();
  fuzz_screen_ok();
  mail_reading_hide();
  return 0;
}
