// A page body from a server: the HTML parser with the page layout and the
// browser window behind it, on the real system (the toolkit draws what the
// layout made). Nothing may crash or reach past a buffer, the layout's
// records must stay sound, and the page must come out the same whether the
// body arrives in one piece or in the pieces the input chooses.
// The first byte chooses the pieces (whole, single bytes, or sizes from the
// second byte on), the text kind and charset, and a skip count as Down sets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "apps/browser/html/html.h"
#include "apps/browser/page/page.h"
#include "fuzz_browser.h"
#include "kernel/kernel.h"

namespace {

// What the reader sees and can use: the page area, and for every page widget
// its kind, place, width and what it leads to.
struct FuzzPage {
  std::vector<char> area;
  std::vector<std::uint8_t> widgets;
  std::vector<char> addresses;
  bool operator==(const FuzzPage&) const = default;
};

FuzzPage fuzz_snapshot() {
  FuzzPage page;
  page.area.assign(page_area, page_area + PAGE_AREA_SIZE);
  for (std::uint16_t i = 0; i < page_widget_count; ++i) {
    const GuiWidget& w = page_widgets[i];
    page.widgets.insert(page.widgets.end(), {w.type, w.x, w.y, w.w});
    if (w.type == GUI_HYPERLINK) page.addresses.insert(page.addresses.end(), w.url, w.url + std::strlen(w.url) + 1);
  }
  return page;
}

// One document, as the browser runs it from the request to the end: fresh
// page (or Down's skip), the body in pieces, the end. Each piece lies in a
// buffer of exactly its size.
void fuzz_document(const std::uint8_t* body, std::size_t size, std::uint8_t config, const std::uint8_t* sizes,
                   std::size_t nsizes, std::uint16_t skip) {
  page_line_count = 0;
  page_clear();
  page_line_count = skip;
  page_start();
  html_init();
  switch ((config >> 2) & 3) {
    case 1: html_set_charset("ISO-8859-1"); break;
    case 2: html_set_charset("windows-1252"); break;
    case 3: html_set_plain_text(); break;
    default: break;
  }
  std::size_t at = 0, k = 0;
  while (at < size && !page_is_full()) {
    std::size_t n = size - at;
    if ((config & 3) == 1) n = 1;
    if ((config & 3) >= 2 && nsizes > 0) n = 1 + sizes[k++ % nsizes] % 64;
    if (n > size - at) n = size - at;
    std::vector<char> piece(body + at, body + at + n);
    html_parse(piece.data(), static_cast<std::uint16_t>(n));
    at += n;
  }
  html_finish();
  page_show();
}

// What each form widget's form would send: the same for a page read in
// pieces or whole, and never longer than the query's room.
std::vector<std::string> fuzz_queries() {
  std::vector<std::string> queries;
  for (std::uint8_t i = 0; i < page_item_count; ++i) {
    const char* query = page_form_query(&page_items[i]);
    if (query != nullptr) fuzz_check(std::strlen(query) < PAGE_QUERY_SIZE);
    queries.emplace_back(query != nullptr ? query : "(none)");
  }
  return queries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_start_browser();
  if (size < 2 || size > 8192) return 0;
  const std::uint8_t config = data[0];
  const std::uint16_t skip = (config & 0x10) ? static_cast<std::uint16_t>(data[1] % 24) : 0;
  data += 2;
  size -= 2;

  fuzz_act_as_browser();
  // In the chosen pieces; the toolkit then draws the window as it would.
  fuzz_document(data, size, config, data, size, skip);
  for (int i = 0; i < 3; ++i) kern_pass();
  fuzz_check_records();
  const FuzzPage pieces = fuzz_snapshot();
  const std::vector<std::string> queries = fuzz_queries();

  // The same body in one piece gives the same page.
  if ((config & 3) != 0) {
    fuzz_document(data, size, static_cast<std::uint8_t>(config & ~3), nullptr, 0, skip);
    fuzz_check_records();
    fuzz_check(fuzz_snapshot() == pieces);
    fuzz_check(fuzz_queries() == queries);
  }
  return 0;
}
