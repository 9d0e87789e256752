// The POP3 server's replies, byte by byte as they arrive: a status line
// ("+OK ..." or "-ERR ..."), and after a +OK to a command that has one (LIST,
// RETR, TOP, UIDL) the multi-line body ended by a line holding a dot alone.
// A reply may be split anywhere across segments. The body's lines come back
// with their leading dot removed where the server doubled it; their line ends
// are kept as they came. A line of any length costs nothing: of a status line
// only its first POP3_TEXT_MAX bytes are kept, and body bytes are handed on.
#pragma once
#include <cstdint>

constexpr std::uint16_t POP3_PORT = 110;
constexpr std::uint16_t POP3_TLS_PORT = 995;  // TLS from the first byte
constexpr std::uint8_t POP3_TEXT_MAX = 80;    // of a status line's text, what is kept

// What a byte gave.
enum Pop3Step : std::uint8_t {
  POP3_MORE,      // the byte was taken; nothing to tell yet
  POP3_OK,        // the byte ended a "+OK" status line; a multi-line body follows if one was expected
  POP3_ERR,       // the byte ended a "-ERR" status line: no body follows
  POP3_BAD,       // the byte ended a status line that is neither: the dialogue cannot go on
  POP3_DATA,      // the body's bytes `data` (`data_len`, 1 or 2) are ready
  POP3_END,       // the byte ended the body's last line, the dot alone; the reply is whole
};

// Where the reader stands.
enum Pop3Phase : std::uint8_t {
  POP3_PHASE_STATUS,    // in a status line
  POP3_PHASE_LINE,      // in a body line, past its start
  POP3_PHASE_START,     // at the start of a body line
  POP3_PHASE_DOT,       // a body line began with a dot
  POP3_PHASE_DOT_CR,    // ... then a CR: the end, if a LF follows
};

struct Pop3Reply {
  Pop3Phase phase;
  bool multi_line;        // the command's +OK reply has a body
  bool overlong;          // the status line's text went beyond what is kept
  std::uint8_t column;    // bytes of the status line read, counted up to POP3_TEXT_MAX + 5
  std::uint8_t line[POP3_TEXT_MAX + 5];  // the status line as it came, "+OK " or "-ERR " included
  const std::uint8_t* text;  // after POP3_OK/POP3_ERR/POP3_BAD: the text after the status word,
  std::uint8_t text_len;     // without the line end
  std::uint8_t data[2];
  std::uint8_t data_len;
};

// Ready for the reply to a command; `multi_line` says whether its +OK reply
// has a body. The greeting is read as the reply to a command without one.
void pop3_reply_expect(Pop3Reply* reply, bool multi_line);
Pop3Step pop3_reply_byte(Pop3Reply* reply, std::uint8_t byte);

// The message count and the mailbox's size in octets from a +OK reply to
// STAT ("+OK 23 48213"); false when the text does not start with them.
bool pop3_stat_parse(const Pop3Reply* reply, std::uint32_t* count, std::uint32_t* size);
