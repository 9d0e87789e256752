// The HTTP client (being written).
#include "apps/browser/http.h"

HttpClient http_client;

std::uint8_t http_get(const char*, std::uint16_t, const char*) { return 0; }
void http_stop() {}
void http_net_handler(void*) {}
const char* http_host() { return http_client.host; }
const char* http_path() { return http_client.path; }
std::uint16_t http_port() { return http_client.port; }
const char* http_content_type() { return http_client.content_type; }
const char* http_charset() { return http_client.charset; }
std::uint8_t http_body_kind() { return HTTP_BODY_HTML; }
void http_begin_response() {}
std::uint8_t http_receive(std::uint8_t*, std::uint16_t) { return 1; }
std::uint16_t http_build_request(std::uint8_t*) { return 0; }
