// The HTML parser: a streaming tokenizer with a small, fixed set of tag
// actions. The body of a response arrives in whatever pieces the network
// delivers; all state is kept between calls, so a tag, an attribute, a
// character reference or a UTF-8 sequence may be split anywhere. Text becomes
// characters for the page layout, links and form inputs become its widgets.
// Nothing of the document is kept beyond the tag in hand.
#pragma once
#include <cstdint>

// Text encodings of a page's bytes from 0x80 up. ISO-8859-1 and US-ASCII
// pages are read as windows-1252, as browsers do: servers that name them
// often mean it.
constexpr std::uint8_t HTML_CHARSET_UTF8 = 0;
constexpr std::uint8_t HTML_CHARSET_CP1252 = 1;

// Prepares for a new HTML document: decoded as UTF-8 until a charset says
// otherwise. Called when a request has been sent.
void html_init();
// A new browser process: the parser as it is before the first page.
void html_reset();
// The charset named by the response's Content-Type ("iso-8859-1",
// "windows-1252", "utf-8", any case; empty or unknown: no change). A charset
// given here wins over a later `meta` tag of the page.
void html_set_charset(const char* name);
// The body is text/plain: every byte is text, line breaks and spaces kept.
void html_set_plain_text();
// Feeds `count` bytes of the body.
void html_parse(const char* bytes, std::uint16_t count);
// Reading pauses at a screen: html_save keeps the parser's whole state,
// html_restore goes back to it, to go on from the same byte later.
void html_save();
void html_restore();
// The end of the document, or Stop: a reference or UTF-8 sequence cut off by
// the end is shown as written, then the layout places what it holds
// (page_finish).
void html_finish();
