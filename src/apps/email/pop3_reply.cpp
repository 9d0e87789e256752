// The POP3 reply reader. A status line is judged at its line feed; a body is
// read a byte at a time, holding at most a dot and a CR at a line's start
// until it is known whether they end the body or begin a line.
#include "apps/email/pop3_reply.h"

namespace {

constexpr std::uint8_t POP3_LF = 0x0A;
constexpr std::uint8_t POP3_CR = 0x0D;
constexpr std::uint8_t POP3_LINE_KEPT = POP3_TEXT_MAX + 5;  // "-ERR " and the text

bool pop3_starts(const Pop3Reply* r, const char* word) {
  std::uint8_t i = 0;
  for (; word[i] != '\0'; ++i)
    if (i >= r->column || r->line[i] != static_cast<std::uint8_t>(word[i])) return false;
  // The status word stands alone or before a space.
  return i == r->column || r->line[i] == ' ';
}

// The status line is whole: which it is, and where its text lies.
Pop3Step pop3_status_end(Pop3Reply* r) {
  std::uint8_t length = r->column;
  if (length > 0 && r->line[length - 1] == POP3_CR && !r->overlong) --length;
  r->column = length;
  Pop3Step step = POP3_BAD;
  std::uint8_t skip = 0;
  if (pop3_starts(r, "+OK")) {
    step = POP3_OK;
    skip = 3;
  } else if (pop3_starts(r, "-ERR")) {
    step = POP3_ERR;
    skip = 4;
  }
  if (skip < length && r->line[skip] == ' ') ++skip;
  r->text = r->line + skip;
  r->text_len = static_cast<std::uint8_t>(length - skip);
  if (r->text_len > POP3_TEXT_MAX) {
    r->text_len = POP3_TEXT_MAX;
    r->overlong = true;
  }
  r->phase = step == POP3_OK && r->multi_line ? POP3_PHASE_START : POP3_PHASE_STATUS;
  r->column = 0;
  r->multi_line = false;  // what follows is the reply to the next command
  return step;
}

Pop3Step pop3_data(Pop3Reply* r, std::uint8_t a, std::uint8_t b, std::uint8_t count) {
  r->data[0] = a;
  r->data[1] = b;
  r->data_len = count;
  return POP3_DATA;
}

}  // namespace

void pop3_reply_expect(Pop3Reply* reply, bool multi_line) {
  reply->phase = POP3_PHASE_STATUS;
  reply->multi_line = multi_line;
  reply->overlong = false;
  reply->column = 0;
  reply->text = reply->line;
  reply->text_len = 0;
  reply->data_len = 0;
}

Pop3Step pop3_reply_byte(Pop3Reply* r, std::uint8_t byte) {
  r->data_len = 0;
  switch (r->phase) {
    case POP3_PHASE_STATUS:
      if (byte == POP3_LF) return pop3_status_end(r);
      if (r->column == 0) r->overlong = false;
      if (r->column < POP3_LINE_KEPT)
        r->line[r->column++] = byte;
      else
        r->overlong = true;
      return POP3_MORE;
    case POP3_PHASE_START:
      if (byte == '.') {
        r->phase = POP3_PHASE_DOT;
        return POP3_MORE;
      }
      r->phase = byte == POP3_LF ? POP3_PHASE_START : POP3_PHASE_LINE;
      return pop3_data(r, byte, 0, 1);
    case POP3_PHASE_LINE:
      if (byte == POP3_LF) r->phase = POP3_PHASE_START;
      return pop3_data(r, byte, 0, 1);
    case POP3_PHASE_DOT:
      // A bare line feed after the dot ends the body too: some servers send one.
      if (byte == POP3_LF) {
        r->phase = POP3_PHASE_STATUS;
        return POP3_END;
      }
      if (byte == POP3_CR) {
        r->phase = POP3_PHASE_DOT_CR;
        return POP3_MORE;
      }
      // The server doubled a leading dot, or (against the rule) sent a line
      // that begins with one: either way the first dot goes.
      r->phase = POP3_PHASE_LINE;
      return pop3_data(r, byte, 0, 1);
    case POP3_PHASE_DOT_CR:
      if (byte == POP3_LF) {
        r->phase = POP3_PHASE_STATUS;
        return POP3_END;
      }
      // ".", CR and more on the line: the line was CR and this byte.
      r->phase = POP3_PHASE_LINE;
      return pop3_data(r, POP3_CR, byte, 2);
  }
  return POP3_MORE;
}

bool pop3_stat_parse(const Pop3Reply* reply, std::uint32_t* count, std::uint32_t* size) {
  std::uint32_t values[2] = {0, 0};
  std::uint8_t at = 0;
  for (std::uint32_t& value : values) {
    if (at > 0) {
      if (at >= reply->text_len || reply->text[at] != ' ') return false;
      ++at;
    }
    std::uint8_t digits = 0;
    while (at < reply->text_len && reply->text[at] >= '0' && reply->text[at] <= '9') {
      const std::uint32_t digit = reply->text[at] - '0';
      if (value > (0xFFFFFFFFu - digit) / 10) return false;  // beyond 32 bits: no real mailbox
      value = value * 10 + digit;
      ++at, ++digits;
    }
    if (digits == 0) return false;
  }
  if (at < reply->text_len && reply->text[at] != ' ') return false;
  *count = values[0];
  *size = values[1];
  return true;
}
