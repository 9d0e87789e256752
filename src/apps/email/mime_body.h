// A message's body for reading a screen at a time, a byte at a time as RETR
// brings it (after the reply reader has undone its doubled dots): the
// header's Content-Type and Content-Transfer-Encoding say what follows; a
// multipart message is read part by part at its boundaries. The text shown
// is the first text/plain part (the whole body of a plain message), decoded
// from quoted-printable or base64 and its charset into the screen's
// characters; every other part is named on a line of its own
// ("[attachment: report.pdf, application/pdf, 48 KB]", its size as decoded),
// and an HTML-only message goes to the owner's HTML reader instead. Parts
// after the one shown of a multipart/alternative say the same again and are
// passed over. Nothing is kept but a part's header and the start of a line
// that may be a boundary.
#pragma once
#include <cstdint>

#include "apps/email/mime_decode.h"
#include "apps/email/mime_header.h"
#include "apps/email/mime_text.h"

constexpr std::uint8_t MIME_DEPTH_MAX = 4;      // multiparts within multiparts; deeper ones are named
constexpr std::uint8_t MIME_BOUNDARY_MAX = 70;  // the longest boundary the standard allows
constexpr std::uint8_t MIME_TYPE_MAX = 48;      // of a part's type, what is kept
constexpr std::uint8_t MIME_NAME_SHOWN = 40;    // of an attachment's file name, what is shown
// A line is held while it may still be a boundary: "--", the boundary, "--"
// and some white space a gateway may have added.
constexpr std::uint8_t MIME_HOLD_MAX = MIME_BOUNDARY_MAX + 8;

// What becomes of a part's content.
enum MimeRole : std::uint8_t {
  MIME_ROLE_TEXT,   // shown
  MIME_ROLE_HTML,   // handed to the HTML reader
  MIME_ROLE_NAMED,  // counted, and named at its end
  MIME_ROLE_SKIP,   // passed over: another alternative, a preamble, an epilogue
};

// A part's header, as far as reading it needs.
struct MimePart {
  char type[MIME_TYPE_MAX + 1];  // lower case, "text/plain" when none is given
  MimeCharset charset;
  MimeEncoding encoding;
  bool attachment;               // its Content-Disposition says so
  char name[MIME_NAME_SHOWN + 1];  // its file name as shown; empty if none
  std::uint8_t boundary[MIME_BOUNDARY_MAX];
  std::uint8_t boundary_len;     // 0: none (or one too long)
};

void mime_part_reset(MimePart* part);
// A field of a part's header: Content-Type, Content-Disposition and
// Content-Transfer-Encoding are read, the rest passed over.
void mime_part_field(MimePart* part, const MimeFieldReader* field);

// Where the body goes. `text` gets the screen's characters, '\n' ending a
// line; `html` the bytes of an HTML-only message, decoded from its transfer
// encoding, in MimeBody.html_charset (null: the message is named instead).
struct MimeBodySink {
  void (*text)(void* context, const char* text, std::uint8_t length);
  void (*html)(void* context, const std::uint8_t* bytes, std::uint16_t length);
  void* context;
};

enum MimeBodyPhase : std::uint8_t { MIME_BODY_HEADER, MIME_BODY_CONTENT, MIME_BODY_ENDED };

struct MimeBody {
  MimeBodyPhase phase;
  MimeBodySink sink;
  MimeFieldReader fields;
  MimePart part;     // of the part being read
  MimeRole role;
  std::uint8_t depth;  // multiparts open
  std::uint8_t boundary[MIME_DEPTH_MAX][MIME_BOUNDARY_MAX];
  std::uint8_t boundary_len[MIME_DEPTH_MAX];
  bool alternative[MIME_DEPTH_MAX];  // the multipart is multipart/alternative
  bool chosen[MIME_DEPTH_MAX];       // ... and one of its parts has been read
  bool text_done;    // the message's text has been shown or handed on
  MimeCharset html_charset;
  std::uint32_t part_size;  // decoded bytes of a part to be named
  std::uint8_t hold[MIME_HOLD_MAX];
  std::uint8_t hold_len;
  bool line_start;
  bool holding;      // the line so far is in `hold`
  MimeDecoder decoder;  // of the part's transfer encoding
  char last_shown;   // the last character given to `text`
  MimeText text;
};

void mime_body_start(MimeBody* body, MimeBodySink sink);
void mime_body_byte(MimeBody* body, std::uint8_t byte);
// The message has ended, whole or not: a part being named is named with
// what it had, a character broken off is shown.
void mime_body_end(MimeBody* body);
