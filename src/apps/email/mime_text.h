// Text of a message in its charset, turned into the screen's characters a
// byte at a time, for the header's words and the body alike. A UTF-8
// sequence may be split anywhere (across two encoded words, or two lines of
// base64); it is joined before it is shown.
#pragma once
#include <cstdint>

#include "kernel/unicode.h"

enum MimeCharset : std::uint8_t {
  MIME_CS_RAW,    // none named: UTF-8 where the bytes make it, else windows-1252
  MIME_CS_UTF8,
  MIME_CS_LATIN,  // ISO-8859-1 and windows-1252, read as windows-1252 as the browser does
  MIME_CS_ASCII,  // US-ASCII and a charset this system does not know: ASCII, else '?'
};

// The charset a name (`utf-8`, `ISO-8859-1`, `utf-8*en`) stands for.
MimeCharset mime_charset_of(const std::uint8_t* name, std::uint16_t length);

// Where the screen's characters go: `length` bytes at a time, a character's
// stand-in whole.
struct MimeTextSink {
  void (*put)(void* context, const char* text, std::uint8_t length);
  void* context;
};

struct MimeText {
  MimeCharset charset;
  CsUtf8 utf8;
  MimeTextSink sink;
};

void mime_text_start(MimeText* text, MimeCharset charset, MimeTextSink sink);
// Text in another charset follows: a sequence broken off is shown first.
void mime_text_charset(MimeText* text, MimeCharset charset);
// A byte of text. A line feed goes on as '\n', a CR as nothing, a tab as a
// space; other controls as '?'.
void mime_text_byte(MimeText* text, std::uint8_t byte);
// The text has ended: a sequence broken off is shown.
void mime_text_flush(MimeText* text);
