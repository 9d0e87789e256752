// Web addresses (being written).
#include "apps/browser/url.h"

bool url_has_prefix(const char*, const char*) { return false; }
std::uint8_t url_split(const char*, UrlParts*) { return URL_BAD; }
std::uint8_t url_resolve(const char*, const char*, char*, std::uint16_t) { return URL_BAD; }
std::uint8_t url_from_typed(const char*, char*, std::uint16_t) { return URL_BAD; }
