// The telnet window's text area: ten rows of 38 characters, written at the
// bottom row and scrolled up, and the status line under it.
#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"

char telnet_text[TELNET_TEXT_SIZE];

namespace {

constexpr std::uint8_t TELNET_TAB_STOP = 8;  // columns between tab stops

// The bottom row's next cell. Kept between calls, so that text arriving in
// several segments, and messages printed after it, continue the row.
std::uint8_t telnet_column;

char* telnet_bottom_row() { return telnet_text + (TELNET_ROWS - 1) * TELNET_COLUMNS; }

}  // namespace

void telnet_put(char c) {
  if (c == TELNET_LF) {
    telnet_scroll();
    telnet_column = 0;
  } else if (c == TELNET_CR) {
    telnet_column = 0;
  } else if (c == TELNET_BS) {
    if (telnet_column > 0) --telnet_column;
  } else if (c == TELNET_TAB) {
    // Spaces to the next stop. The row's end is its last stop: a tab from
    // column 32 on fills the row, which wraps as text does.
    do telnet_put(' ');
    while (telnet_column % TELNET_TAB_STOP != 0);
  } else if (c != '\0') {  // a NUL is a no-op on the line, and empty cells hold 0
    telnet_bottom_row()[telnet_column] = c;
    if (++telnet_column == TELNET_COLUMNS) {
      telnet_scroll();
      telnet_column = 0;
    }
  }
}

void telnet_scroll() {
  for (std::uint16_t i = 0; i < TELNET_TEXT_SIZE - TELNET_COLUMNS; ++i) telnet_text[i] = telnet_text[i + TELNET_COLUMNS];
  char* bottom = telnet_bottom_row();
  for (std::uint8_t i = 0; i < TELNET_COLUMNS; ++i) bottom[i] = '\0';
}

void telnet_print_reset() {
  for (char& c : telnet_text) c = '\0';
  telnet_column = 0;
}

void telnet_print_bytes(const char* bytes, std::uint16_t length) {
  for (std::uint16_t i = 0; i < length; ++i) telnet_put(bytes[i]);
}

void telnet_print(const char* text) {
  while (*text != '\0') telnet_put(*text++);
}

void telnet_set_status(const char* text) {
  telnet_status.text = text;
  gui_window_redraw(&telnet_window);
}

void telnet_show_status(const char* text) {
  if (telnet_column != 0) telnet_put(TELNET_LF);  // the peer's unfinished row ends first
  telnet_print(text);
  telnet_put(TELNET_LF);  // the message moves up and the bottom row is free
  telnet_set_status(text);
}
