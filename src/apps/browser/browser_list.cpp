// A list to choose from over the browser's window: a select's options or
// the pages visited lately. It is a dialog of one button a row; Up and Down
// move along it, Enter chooses, Escape leaves it as it was.
#include "apps/browser/browser_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"

namespace {

constexpr std::uint8_t BROWSER_LIST_WIDTH = BROWSER_COLUMNS - 2;  // a row's text, its brackets beside it

GuiWindow browser_list;
GuiWidget browser_list_rows[BROWSER_LIST_ROWS];
char browser_list_texts[BROWSER_LIST_ROWS][BROWSER_LIST_WIDTH + 1];
std::uint8_t browser_list_count;
void (*browser_list_chosen)(std::uint8_t index);

void browser_list_close() {
  gui_dialog_close();
  browser_list_chosen = nullptr;
  gui_redraw();
}

}  // namespace

bool browser_list_shown() { return browser_list_chosen != nullptr; }

void browser_list_open(std::uint8_t count, const char* (*text)(std::uint8_t index), std::uint8_t current,
                       void (*chosen)(std::uint8_t index)) {
  if (count == 0 || gui_dialog != nullptr) return;
  if (count > BROWSER_LIST_ROWS) count = BROWSER_LIST_ROWS;
  // The dialog is the browser's: its buttons' events come to the browser's process.
  const ProcessId was = kern_current;
  kern_current = browser_window.owner;
  gui_dialog_new(&browser_list, BROWSER_LIST_WIDTH + 2, count);
  kern_current = was;
  for (std::uint8_t i = 0; i < count; ++i) {
    char* row = browser_list_texts[i];
    text_copy(row, text(i), BROWSER_LIST_WIDTH + 1);
    std::uint8_t n = static_cast<std::uint8_t>(text_length(row));
    for (; n < BROWSER_LIST_WIDTH; ++n) row[n] = ' ';
    row[BROWSER_LIST_WIDTH] = 0;
    GuiWidget& button = browser_list_rows[i];
    button = GuiWidget{};
    button.type = GUI_BUTTON;
    button.x = 0;
    button.y = i;
    button.w = BROWSER_LIST_WIDTH;
    button.text = row;
  }
  for (std::uint8_t i = 0; i < count; ++i) gui_widget_add(&browser_list, &browser_list_rows[i]);
  browser_list.focused = &browser_list_rows[current < count ? current : 0];
  browser_list_count = count;
  browser_list_chosen = chosen;
  gui_dialog_open(&browser_list);
  gui_redraw();
}

bool browser_list_button(const GuiWidget* widget) {
  if (!browser_list_shown()) return false;
  for (std::uint8_t i = 0; i < browser_list_count; ++i) {
    if (widget != &browser_list_rows[i]) continue;
    void (*chosen)(std::uint8_t) = browser_list_chosen;
    browser_list_close();
    chosen(i);
    return true;
  }
  return false;
}

bool browser_list_key(std::uint16_t key) {
  if (!browser_list_shown() || gui_dialog != &browser_list) return false;
  if (key == GUI_KEY_ESCAPE) browser_list_close();
  return true;  // no other key of the browser acts while the list is up
}
