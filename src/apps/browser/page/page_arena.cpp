// The arena: the bytes of the screen's link addresses and form values, one
// after the other as they are placed. When widgets scroll away the bytes
// still in use move down to the arena's start and every pointer to them
// moves with them, so a screen of links never runs out of room for long
// addresses while the screen itself has room for the links.
#include "apps/browser/page/page_parts.h"
#include "apps/browser/http/url.h"
#include "kernel/text.h"

char page_arena[PAGE_ARENA_SIZE];

namespace {

std::uint16_t page_arena_used;
char* page_arena_last;  // the last piece handed out, while it may still be taken back
char page_base[PAGE_ADDRESS_SIZE];  // the page's <base href>, empty when it has none

// Bytes in use, as offsets into the arena: where they lie, and how many
// until they are moved, then where they went. Every pointer that is moved
// lies inside the range it gave, and ranges never overlap: a range is found
// by its start alone.
struct PageRange {
  std::uint16_t from;
  std::uint16_t len_then_to;
};
PageRange page_ranges[PAGE_WIDGETS + 1];
std::uint16_t page_range_count;

std::uint16_t page_string_size(const char* text) {
  return static_cast<std::uint16_t>(text_length(text) + 1);
}

std::uint16_t page_offset(const char* p) { return static_cast<std::uint16_t>(p - page_arena); }

bool page_in_arena(const char* p) { return p >= page_arena && p < page_arena + PAGE_ARENA_SIZE; }

void page_add_range(const char* from, std::uint16_t len) {
  if (!page_in_arena(from) || page_range_count == PAGE_WIDGETS + 1) return;
  const std::uint16_t at = page_offset(from);
  page_ranges[page_range_count++] = {at, len};
}

// The new place of the byte at offset `at`.
std::uint16_t page_moved_offset(std::uint16_t at) {
  std::uint16_t first = 0, last = page_range_count;
  while (first < last) {  // the last range that starts at or before it
    const auto middle = static_cast<std::uint16_t>((first + last) / 2);
    if (page_ranges[middle].from <= at)
      first = static_cast<std::uint16_t>(middle + 1);
    else
      last = middle;
  }
  if (first == 0) return at;
  const PageRange& range = page_ranges[first - 1];
  return static_cast<std::uint16_t>(range.len_then_to + (at - range.from));
}

// The same for a pointer, which may point elsewhere (or be null): then it stays.
char* page_moved(char* p) { return page_in_arena(p) ? page_arena + page_moved_offset(page_offset(p)) : p; }

}  // namespace

char* page_arena_take(std::uint16_t n) {
  if (n == 0 || n > PAGE_ARENA_SIZE - page_arena_used) return nullptr;
  char* at = page_arena + page_arena_used;
  page_arena_used = static_cast<std::uint16_t>(page_arena_used + n);
  page_arena_last = at;
  return at;
}

void page_arena_take_back(char* at) {
  if (at == nullptr || at != page_arena_last) return;  // bytes after it are in use: compaction frees it
  page_arena_used = static_cast<std::uint16_t>(at - page_arena);
  page_arena_last = nullptr;
}

const char* page_with_base(const char* address, char* resolved) {
  if (page_base[0] != 0 && url_resolve(page_base, address, resolved, PAGE_ADDRESS_SIZE) == URL_OK) return resolved;
  return address;
}

char* page_arena_put_address(const char* address) {
  if (address == nullptr || address[0] == 0) return nullptr;
  char resolved[PAGE_ADDRESS_SIZE];
  address = page_with_base(address, resolved);
  const std::uint16_t size = page_string_size(address);
  if (size > PAGE_ADDRESS_SIZE) return nullptr;
  char* at = page_arena_take(size);
  if (at != nullptr)
    for (std::uint16_t i = 0; i < size; ++i) at[i] = address[i];
  return at;
}

void page_arena_compact() {
  page_range_count = 0;
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    const GuiWidget& widget = page_widgets[i];
    if (widget.type == GUI_HYPERLINK) page_add_range(widget.url, page_string_size(widget.url));
  }
  // Every item has a widget on the screen: links and items are no more than
  // the slots, and the table has room for them and the open link.
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    const PageItem& item = page_items[i];
    page_add_range(page_value(&item), static_cast<std::uint16_t>(item.value_size + item.name_size));
  }
  if (char* open = page_open_link_address()) page_add_range(open, page_string_size(open));
  // In arena order; the spans of one link share their bytes.
  for (std::uint16_t i = 1; i < page_range_count; ++i)
    for (std::uint16_t j = i; j > 0 && page_ranges[j - 1].from > page_ranges[j].from; --j) {
      const PageRange earlier = page_ranges[j - 1];
      page_ranges[j - 1] = page_ranges[j];
      page_ranges[j] = earlier;
    }
  std::uint16_t kept = 0;
  for (std::uint16_t i = 0; i < page_range_count; ++i)
    if (kept == 0 || page_ranges[i].from != page_ranges[kept - 1].from) page_ranges[kept++] = page_ranges[i];
  page_range_count = kept;
  std::uint16_t to = 0;
  for (std::uint16_t i = 0; i < page_range_count; ++i) {
    PageRange& range = page_ranges[i];
    const std::uint16_t len = range.len_then_to;
    // Never upwards: no overlap spoils it.
    for (std::uint16_t k = 0; k < len; ++k) page_arena[to + k] = page_arena[range.from + k];
    range.len_then_to = to;
    to = static_cast<std::uint16_t>(to + len);
  }
  page_arena_used = to;
  page_arena_last = nullptr;
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    GuiWidget& widget = page_widgets[i];
    if (widget.type == GUI_HYPERLINK) {
      widget.url = page_moved(const_cast<char*>(widget.url));
    } else {
      widget.text = page_moved(const_cast<char*>(widget.text));  // a form widget's, in its item's value
    }
  }
  // Each item once, however many lines its widgets take: its moved value,
  // moved again, could land in another range and be sent there.
  for (std::uint8_t i = 0; i < page_item_count; ++i) page_items[i].value_at = page_moved_offset(page_items[i].value_at);
  page_move_open_link(page_moved(page_open_link_address()));
}

void page_arena_reset() {
  page_arena_used = 0;
  page_arena_last = nullptr;
  page_base[0] = 0;
}

void page_set_base(const char* href) {
  page_base[0] = 0;
  char resolved[PAGE_ADDRESS_SIZE];
  if (href != nullptr && href[0] != 0 && url_resolve(nullptr, href, resolved, sizeof resolved) == URL_OK)
    text_copy(page_base, resolved, PAGE_ADDRESS_SIZE);
}

const char* page_base_href() { return page_base; }

std::uint16_t page_arena_in_use() { return page_arena_used; }
