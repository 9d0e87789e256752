// The bytes of windows-1252, for pages in a Latin charset: the kernel's table,
// which mail reads with too.
#include "apps/browser/html/html_charset.h"

std::uint16_t html_unicode_of_cp1252(std::uint8_t byte) { return cs_unicode_of_cp1252(byte); }
