// The peer's text as a plain terminal shows it. Hosts send more than text: a
// shell's prompt colours (ESC [ 0 1 ; 3 2 m) and window title (ESC ] 0 ; ...
// BEL), a bell, tabs and backspaces, and a Linux host's letters in UTF-8.
// Escape sequences and the controls the text area has no use for are dropped,
// a well-formed UTF-8 sequence becomes one cell, and every other byte shows as
// its code page 437 glyph, as old hosts that send Latin-1 or code page 437 expect.
#include "apps/telnet/telnet_parts.h"
#include "kernel/unicode.h"

namespace {

constexpr std::uint8_t TELNET_ESC = 0x1B;
constexpr std::uint8_t TELNET_BEL = 0x07;
constexpr std::uint8_t TELNET_DEL = 0x7F;

// A sequence with no end this many bytes after its ESC was not one (a lost
// byte, or a host that does not mean an escape): what follows is text again.
// Room for a window title with a long path in it.
constexpr std::uint8_t TELNET_ESC_LONGEST = 128;

// Where the reader stands; a sequence may be split across segments.
enum TelnetEsc : std::uint8_t {
  TELNET_ESC_NONE,    // text
  TELNET_ESC_START,   // after ESC
  TELNET_ESC_INTER,   // after ESC and intermediates (ESC ( B), up to a final byte
  TELNET_ESC_CSI,     // after ESC [, up to a final byte 0x40-0x7E
  TELNET_ESC_STRING,  // after ESC ] (and ESC P, X, ^, _), up to BEL or ESC backslash
  TELNET_ESC_STRING_ESC,  // ESC inside a string
};

TelnetEsc telnet_esc;
std::uint8_t telnet_esc_len;  // bytes of the sequence so far, its ESC included
CsUtf8 telnet_utf8;

// The bytes of a UTF-8 sequence that made no character, as they came.
void telnet_put_held() {
  for (std::uint8_t i = 0; i < telnet_utf8.held; ++i) telnet_put(static_cast<char>(telnet_utf8.bytes[i]));
}

// A character in a cell of its own, so that columns a host lines up stay lined
// up: its glyph, a one-letter stand-in, nothing for an invisible one, else '?'.
void telnet_put_char(std::uint32_t code_point) {
  char text[CS_SUBSTITUTE_SIZE];
  const std::uint8_t n = cs_screen_text(code_point, text);
  if (n == 1)
    telnet_put(text[0]);
  else if (n > 1)
    telnet_put(static_cast<char>(CS_UNKNOWN_CHAR));
}

// A byte below 0x80 between sequences.
void telnet_ascii_byte(std::uint8_t b) {
  if (b == TELNET_ESC) {
    telnet_esc = TELNET_ESC_START;
    telnet_esc_len = 1;
  } else if ((b >= 0x20 && b != TELNET_DEL) || b == TELNET_LF || b == TELNET_CR || b == TELNET_TAB ||
             b == TELNET_BS) {
    telnet_put(static_cast<char>(b));
  }
  // BEL, NUL, DEL and the other controls show nothing.
}

void telnet_text_byte(std::uint8_t b) {
  if (!cs_utf8_pending(&telnet_utf8) && b < 0x80) {
    telnet_ascii_byte(b);
    return;
  }
  CsUtf8Step step = cs_utf8_step(&telnet_utf8, b);
  if (step == CS_UTF8_BROKEN) {
    telnet_put_held();  // what broke off shows as it came; the byte is read afresh
    if (b < 0x80) {
      telnet_ascii_byte(b);
      return;
    }
    step = cs_utf8_step(&telnet_utf8, b);
  }
  if (step == CS_UTF8_CHAR)
    telnet_put_char(telnet_utf8.code);
  else if (step == CS_UTF8_NONE)
    telnet_put_held();
}

// One byte inside an escape sequence; false when the sequence ended before
// it, and the byte is to be read as text.
bool telnet_esc_byte(std::uint8_t b) {
  switch (telnet_esc) {
    case TELNET_ESC_NONE:
      return false;
    case TELNET_ESC_START:
      if (b == '[') {
        telnet_esc = TELNET_ESC_CSI;
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        telnet_esc = TELNET_ESC_STRING;
      } else if (b >= 0x20 && b <= 0x2F) {
        telnet_esc = TELNET_ESC_INTER;
      } else if (b >= 0x30 && b <= 0x7E) {
        telnet_esc = TELNET_ESC_NONE;  // ESC and one byte
      } else {
        telnet_esc = TELNET_ESC_NONE;  // no sequence: the byte is read as it is
        return false;
      }
      return true;
    case TELNET_ESC_INTER:
    case TELNET_ESC_CSI: {
      // Parameters 0x30-0x3F (in a CSI only) and intermediates 0x20-0x2F go
      // on. A control or a byte from 0x80 up cannot be part of it: the
      // sequence was broken, and the byte is read afresh, so that a line end
      // is never swallowed.
      const std::uint8_t last_more = telnet_esc == TELNET_ESC_CSI ? 0x3F : 0x2F;
      if (b >= 0x20 && b <= last_more) return true;
      const std::uint8_t first_final = telnet_esc == TELNET_ESC_CSI ? 0x40 : 0x30;
      telnet_esc = TELNET_ESC_NONE;
      return b >= first_final && b <= 0x7E;
    }
    case TELNET_ESC_STRING:
      if (b == TELNET_BEL) telnet_esc = TELNET_ESC_NONE;
      if (b == TELNET_ESC) telnet_esc = TELNET_ESC_STRING_ESC;
      return true;
    case TELNET_ESC_STRING_ESC:
      if (b == '\\') {
        telnet_esc = TELNET_ESC_NONE;
        return true;
      }
      // The ESC began a sequence of its own; the string is over.
      telnet_esc = TELNET_ESC_START;
      telnet_esc_len = 1;
      return telnet_esc_byte(b);
  }
  return false;
}

void telnet_screen_byte(std::uint8_t b) {
  if (telnet_esc != TELNET_ESC_NONE) {
    if (telnet_esc_byte(b)) {
      if (telnet_esc != TELNET_ESC_NONE && ++telnet_esc_len >= TELNET_ESC_LONGEST) telnet_esc = TELNET_ESC_NONE;
      return;
    }
  }
  telnet_text_byte(b);
}

}  // namespace

void telnet_screen_bytes(const char* bytes, std::uint16_t length) {
  for (std::uint16_t i = 0; i < length; ++i) telnet_screen_byte(static_cast<std::uint8_t>(bytes[i]));
}

void telnet_screen_finish() {
  if (cs_utf8_pending(&telnet_utf8)) telnet_put_held();
  telnet_screen_reset();
}

void telnet_screen_reset() {
  telnet_esc = TELNET_ESC_NONE;
  telnet_esc_len = 0;
  telnet_utf8 = CsUtf8{};
}
