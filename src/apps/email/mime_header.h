// A message's header, read a byte at a time: fields unfolded and handed on
// one by one, and the text of a field (a Subject, the name of a sender, an
// attachment's file name) as the screen shows it: encoded words (=?utf-8?Q?...?=,
// =?iso-8859-1?B?...?=) decoded, UTF-8 and Latin text turned into the
// screen's characters with the browser's stand-ins, malformed words shown as
// they came. Everything fits in fixed records; a field longer than
// MIME_VALUE_MAX keeps its start.
#pragma once
#include <cstdint>

#include "kernel/unicode.h"

constexpr std::uint8_t MIME_NAME_MAX = 32;    // the longest field name told apart
constexpr std::uint16_t MIME_VALUE_MAX = 320;  // of a field's unfolded value, what is kept
constexpr std::uint8_t MIME_SHOWN_MAX = 80;   // a sender or a subject as shown, without its terminator

// What a byte of the header gave.
enum MimeFieldStep : std::uint8_t {
  MIME_FIELD_MORE,   // the byte was taken
  MIME_FIELD_READY,  // a field ended before this byte, which was not taken: read the
                     // field, then give the byte again
  MIME_FIELD_END,    // the byte ended the header (its empty line); the reader takes no more
};

enum MimeFieldPhase : std::uint8_t {
  MIME_PHASE_START,     // at a line's start
  MIME_PHASE_NAME,      // in a field's name
  MIME_PHASE_VALUE,     // in its value
  MIME_PHASE_SKIP,      // in a line that is no field
  MIME_PHASE_EMPTY_CR,  // a line began with CR: the header's end if a LF follows
  MIME_PHASE_ENDED,
};

struct MimeFieldReader {
  MimeFieldPhase phase;
  bool pending;    // a field is whole but not yet handed on
  char name[MIME_NAME_MAX];
  std::uint8_t name_len;  // MIME_NAME_MAX + 1 for a longer name, which matches nothing
  std::uint8_t value[MIME_VALUE_MAX];
  std::uint16_t value_len;
  bool cut;        // the value went beyond what is kept
};

void mime_field_reset(MimeFieldReader* reader);
MimeFieldStep mime_field_byte(MimeFieldReader* reader, std::uint8_t byte);
// The input ended before the header's empty line: true if a last field is
// whole now (TOP's output of a message with no body ends so).
bool mime_field_finish(MimeFieldReader* reader);
// The field's name is `name`, in any case.
bool mime_field_is(const MimeFieldReader* reader, const char* name);

// Header text as the screen shows it, into `out` (`size` bytes with the
// terminator): encoded words decoded, the white space between two of them
// dropped, other bytes read as UTF-8 and, where they make none, as
// windows-1252; line breaks and tabs become spaces, and spaces at either
// end go. A character's stand-in is never cut. Returns the length.
std::uint16_t mime_header_text(const std::uint8_t* in, std::uint16_t length, char* out, std::uint16_t size);

// The sender as the screen shows it, from a From field's value: its display
// name ("Ann Smith" of `"Ann Smith" <ann@example.org>` or of
// `ann@example.org (Ann Smith)`), else its address.
std::uint16_t mime_header_from(const std::uint8_t* in, std::uint16_t length, char* out, std::uint16_t size);

// A message's sender and subject from its header (TOP n 0), as shown.
struct MimeSummary {
  char from[MIME_SHOWN_MAX + 1];
  char subject[MIME_SHOWN_MAX + 1];
};
void mime_summary_reset(MimeSummary* summary);
// A field of the header: From and Subject are kept, the rest passed over.
void mime_summary_field(MimeSummary* summary, const MimeFieldReader* reader);
