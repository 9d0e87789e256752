// The page layout (being written).
#include "apps/browser/page.h"

char page_area[PAGE_AREA_SIZE];
GuiWidget page_widgets[PAGE_WIDGETS];
PageItem page_items[PAGE_WIDGETS];
std::uint8_t page_widget_count;
std::uint16_t page_line_count;
std::uint16_t page_skip_count;

void page_clear() {}
void page_start() {}
void page_finish() {}
void page_show() {}
bool page_is_full() { return false; }
void page_put_char(char) {}
void page_add_link(const char*, const char*) {}
void page_add_submit(const char*, const char*, const char*, const char*) {}
void page_add_text_entry(const char*, std::uint8_t, const char*, const char*, const char*) {}
void page_add_hidden(const char*, const char*, const char*, const char*) {}
void page_set_center(std::uint8_t) {}
void page_set_preformatted(bool) {}
PageItem* page_item_of(const GuiWidget*) { return nullptr; }
void page_submit_form(PageItem*) {}
bool page_form_encode(const char*, char*, std::uint16_t, std::uint16_t*) { return false; }
