// Header text for the screen: encoded words (RFC 2047) and the sender's name.
// An encoded word is decoded only when it is whole and well formed; anything
// else is text as it came, so a broken word shows rather than vanishes.
#include "apps/email/mime_decode.h"
#include "apps/email/mime_header.h"
#include "apps/email/mime_text.h"

namespace {

constexpr std::uint8_t MIME_WORD_TEXT_MAX = 200;  // of a word's encoded text; the standard's words hold 75 in all
constexpr std::uint8_t MIME_CHARSET_NAME_MAX = 40;

// The output buffer behind a MimeTextSink: a stand-in fits whole or not at all.
struct MimeBuffer {
  char* out;
  std::uint16_t size;  // with the terminator
  std::uint16_t length;
};

void mime_buffer_put(void* context, const char* text, std::uint8_t length) {
  MimeBuffer* b = static_cast<MimeBuffer*>(context);
  if (b->length + length >= b->size) {
    b->size = static_cast<std::uint16_t>(b->length + 1);  // full: nothing after a cut goes in
    return;
  }
  for (std::uint8_t i = 0; i < length; ++i) b->out[b->length++] = text[i];
}

bool mime_is_space(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// An encoded word at in[at]: its charset, and its decoded bytes in `bytes`.
struct MimeWord {
  std::uint16_t end;  // just past its "?="
  MimeCharset charset;
  std::uint8_t bytes[MIME_WORD_TEXT_MAX];
  std::uint8_t length;
};

bool mime_decode_q(const std::uint8_t* text, std::uint16_t n, MimeWord* w) {
  for (std::uint16_t i = 0; i < n; ++i) {
    std::uint8_t b = text[i];
    if (b == '_') {
      b = ' ';
    } else if (b == '=') {
      if (i + 2 >= n) return false;
      const int hi = mime_hex_value(text[i + 1]), lo = mime_hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      b = static_cast<std::uint8_t>(hi * 16 + lo);
      i += 2;
    }
    w->bytes[w->length++] = b;
  }
  return true;
}

bool mime_decode_b(const std::uint8_t* text, std::uint16_t n, MimeWord* w) {
  std::uint32_t bits = 0;
  std::uint8_t held = 0;
  std::uint16_t i = 0;
  for (; i < n && text[i] != '='; ++i) {
    const int v = mime_base64_value(text[i]);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++held == 4) {
      w->bytes[w->length++] = static_cast<std::uint8_t>(bits >> 16);
      w->bytes[w->length++] = static_cast<std::uint8_t>(bits >> 8);
      w->bytes[w->length++] = static_cast<std::uint8_t>(bits);
      bits = 0, held = 0;
    }
  }
  for (; i < n; ++i)
    if (text[i] != '=') return false;  // only padding after the first '='
  if (held == 1) return false;  // six bits make no byte
  if (held >= 2) w->bytes[w->length++] = static_cast<std::uint8_t>(bits >> (held == 2 ? 4 : 10));
  if (held == 3) w->bytes[w->length++] = static_cast<std::uint8_t>(bits >> 2);
  return true;
}

// Reads "=?charset?B?text?=" or "=?charset?Q?text?=" from in[at]; false if it is no whole word.
bool mime_word_at(const std::uint8_t* in, std::uint16_t length, std::uint16_t at, MimeWord* w) {
  if (at + 1 >= length || in[at] != '=' || in[at + 1] != '?') return false;
  const std::uint16_t charset = static_cast<std::uint16_t>(at + 2);
  std::uint16_t i = charset;
  while (i < length && in[i] != '?' && !mime_is_space(in[i]) && i - charset <= MIME_CHARSET_NAME_MAX) ++i;
  if (i >= length || in[i] != '?' || i == charset || i - charset > MIME_CHARSET_NAME_MAX) return false;
  const std::uint16_t charset_len = static_cast<std::uint16_t>(i - charset);
  if (i + 2 >= length || in[i + 2] != '?') return false;
  const std::uint8_t encoding = in[i + 1];
  const std::uint16_t text = static_cast<std::uint16_t>(i + 3);
  std::uint16_t j = text;
  while (j < length && in[j] != '?' && !mime_is_space(in[j]) && j - text <= MIME_WORD_TEXT_MAX) ++j;
  if (j + 1 >= length || in[j] != '?' || in[j + 1] != '=' || j - text > MIME_WORD_TEXT_MAX) return false;
  w->length = 0;
  w->end = static_cast<std::uint16_t>(j + 2);
  w->charset = mime_charset_of(in + charset, charset_len);
  const std::uint16_t n = static_cast<std::uint16_t>(j - text);
  if (encoding == 'Q' || encoding == 'q') return mime_decode_q(in + text, n, w);
  if (encoding == 'B' || encoding == 'b') return mime_decode_b(in + text, n, w);
  return false;
}

// Trims spaces at the end, terminates, and gives the length.
std::uint16_t mime_buffer_end(MimeBuffer* b) {
  while (b->length > 0 && b->out[b->length - 1] == ' ') --b->length;
  b->out[b->length] = '\0';
  return b->length;
}

}  // namespace

std::uint16_t mime_header_text(const std::uint8_t* in, std::uint16_t length, char* out, std::uint16_t size) {
  if (size == 0) return 0;
  MimeBuffer buffer{out, size, 0};
  MimeText text;
  mime_text_start(&text, MIME_CS_RAW, MimeTextSink{mime_buffer_put, &buffer});
  static MimeWord word;  // one word at a time; too large for a small stack
  bool after_word = false;  // the last thing shown was an encoded word
  std::uint16_t at = 0;
  while (at < length) {
    // A run of white space: dropped between two encoded words, one space
    // otherwise (folding leaves runs), and none at the start.
    std::uint16_t next = at;
    while (next < length && mime_is_space(in[next])) ++next;
    if (next > at) {
      const bool joins = after_word && mime_word_at(in, length, next, &word);
      if (!joins) {
        mime_text_charset(&text, MIME_CS_RAW);  // shows a character broken off first
        if (buffer.length > 0) mime_text_byte(&text, ' ');
      }
      after_word = false;
      at = next;
      continue;
    }
    if (mime_word_at(in, length, at, &word)) {
      mime_text_charset(&text, word.charset);
      for (std::uint8_t i = 0; i < word.length; ++i) {
        const std::uint8_t b = word.bytes[i];
        mime_text_byte(&text, b == '\r' || b == '\n' || b == '\t' ? ' ' : b);
      }
      after_word = true;
      at = word.end;
      continue;
    }
    mime_text_charset(&text, MIME_CS_RAW);
    mime_text_byte(&text, in[at++]);
    after_word = false;
  }
  mime_text_flush(&text);
  return mime_buffer_end(&buffer);
}

std::uint16_t mime_header_from(const std::uint8_t* in, std::uint16_t length, char* out, std::uint16_t size) {
  // The display name is what comes before '<' outside quotes; its quotes and
  // backslashes go. Without '<', a comment in parentheses is the old form of it.
  static std::uint8_t name[MIME_VALUE_MAX];
  std::uint16_t name_len = 0;
  std::uint16_t angle = length;
  bool quoted = false;
  for (std::uint16_t i = 0; i < length; ++i) {
    const std::uint8_t b = in[i];
    if (quoted && b == '\\' && i + 1 < length) {
      if (name_len < sizeof name) name[name_len++] = in[++i];
      continue;
    }
    if (b == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && b == '<') {
      angle = i;
      break;
    }
    if (name_len < sizeof name) name[name_len++] = b;
  }
  if (angle < length) {
    const std::uint16_t shown = mime_header_text(name, name_len, out, size);
    if (shown > 0) return shown;
    std::uint16_t end = static_cast<std::uint16_t>(angle + 1);
    while (end < length && in[end] != '>') ++end;
    return mime_header_text(in + angle + 1, static_cast<std::uint16_t>(end - angle - 1), out, size);
  }
  std::uint16_t open = 0;
  while (open < length && in[open] != '(') ++open;
  if (open < length) {
    std::uint16_t close = static_cast<std::uint16_t>(open + 1);
    while (close < length && in[close] != ')') ++close;
    const std::uint16_t shown =
        mime_header_text(in + open + 1, static_cast<std::uint16_t>(close - open - 1), out, size);
    if (shown > 0) return shown;
    return mime_header_text(in, open, out, size);
  }
  return mime_header_text(in, length, out, size);
}
