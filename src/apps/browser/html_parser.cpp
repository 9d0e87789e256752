// The HTML parser (being written).
#include "apps/browser/html.h"

void html_init() {}
void html_set_charset(const char*) {}
void html_set_plain_text() {}
void html_parse(const char*, std::uint16_t) {}
void html_finish() {}
