// The e-mail client's pieces, shared by its files: the window and its buffers
// (mail_window.cpp), the outgoing server (mail_server.cpp), the envelope and
// the message as they go out (mail_envelope.cpp, mail_message.cpp), and the
// text conversions they use (mail_text.cpp, mail_date.cpp).
#pragma once
#include <cstdint>

#include "apps/email/smtp.h"
#include "gui/records.h"
#include "kernel/cp437.h"

// Entries hold `len` characters; their buffers one byte more for the NUL.
// To and Cc take a list of several named addresses, scrolled in their field.
constexpr std::uint8_t MAIL_FIELD_LEN = 240;    // To, Cc
constexpr std::uint8_t MAIL_SUBJECT_LEN = 120;  // Subject
constexpr std::uint8_t MAIL_SETUP_LEN = 78;     // each setup entry: a name and a long address fit
constexpr std::uint8_t MAIL_TEXT_COLUMNS = 36;
constexpr std::uint8_t MAIL_TEXT_ROWS = 9;
constexpr std::uint16_t MAIL_VIEW_SIZE = MAIL_TEXT_COLUMNS * MAIL_TEXT_ROWS;
constexpr std::uint16_t MAIL_BODY_SIZE = 8192;  // characters of the message text, line breaks included
constexpr std::uint8_t MAIL_STATUS_WIDTH = 38;  // the window's whole width
constexpr std::uint8_t MAIL_UTF8_MAX = CS_UTF8_MAX;

extern char mail_to[MAIL_FIELD_LEN + 1];
extern char mail_cc[MAIL_FIELD_LEN + 1];
extern char mail_subject[MAIL_SUBJECT_LEN + 1];
// The message text as typed, in the screen's characters, a line break as
// '\n'; and the nine rows of it in view, which the text area shows.
extern char mail_body[MAIL_BODY_SIZE];
extern std::uint16_t mail_body_len;
extern char mail_view[MAIL_VIEW_SIZE + 1];
extern char mail_sender[MAIL_SETUP_LEN + 1];  // "Name and e-mail address"
extern char mail_server_text[MAIL_SETUP_LEN + 1];
extern char mail_incoming[MAIL_SETUP_LEN + 1];
extern char mail_username[MAIL_SETUP_LEN + 1];
extern char mail_password[MAIL_SETUP_LEN + 1];

extern GuiWindow mail_window, mail_setup_window, mail_dialog;
extern GuiWidget mail_status, mail_to_entry, mail_password_entry;

// A row of the message as laid out in the text area's width: [start, start +
// length) shown, the next row at `next` (past a line break or the space the
// wrap took); `last` for the text's last row.
struct MailRow {
  std::uint16_t start, length, next;
  bool last;
};
MailRow mail_body_row(std::uint16_t start);
// The text area's keys: the client edits its store, the area shows it.
bool mail_editor_key(std::uint16_t key, GuiWidget* entry);
// An empty message, the cursor at its start.
void mail_editor_clear(GuiWidget* entry);
// To, Cc and Subject: Tab ends the editing and goes on to the next field.
bool mail_field_key(std::uint16_t key, GuiWidget* entry);

// The status line's text (at most 23 characters), redrawn.
void mail_set_status(const char* text);
// Sets the timer that looks after the dialogue just started, unless it is set.
void mail_watch_sending();

// Outgoing server. Sending starts from the server text: an address at once, a
// name through the resolver; the outcome is told on the status line.
void mail_send_begin();
// A message is on its way: its server is being looked up or its dialogue runs.
bool mail_sending();
// A new process: no server host, port or lookup under way.
void mail_server_reset();
void mail_on_found(const char* name);
// The status for the outcomes of a secured dialogue (the handshake, the
// login); null for any other.
const char* mail_submission_status(std::uint8_t outcome, std::uint16_t code);

// The envelope and the message, built from the entries when Send is pressed
// and kept unchanged until the dialogue ends, so that editing meanwhile or a
// retransmission sends what was typed. Returns the status text to show when
// the entries cannot make a message (no sender, no recipient), else null.
const char* mail_envelope_build();
void mail_message_build();
const SmtpEnvelope& mail_envelope();
// The status for the envelope's first address beyond ASCII, when the server
// offers no SMTPUTF8: "Not an address: " and the address as typed.
const char* mail_utf8_address_status();

// Text as it goes out. A writer fills a fixed buffer and drops what does not
// fit; code page 437 becomes UTF-8, control codes become spaces.
struct MailWriter {
  std::uint8_t* out;
  std::uint16_t size;
  std::uint16_t length;
};
void mail_put(MailWriter* w, const char* text);
void mail_put_byte(MailWriter* w, std::uint8_t byte);
void mail_put_number(MailWriter* w, std::uint32_t value, std::uint8_t digits);
// One typed character, in UTF-8.
void mail_put_char(MailWriter* w, std::uint8_t cp437);
// Typed characters [text, text + n), in UTF-8.
void mail_put_typed(MailWriter* w, const char* text, std::uint16_t n);
bool mail_is_ascii(const char* text, std::uint16_t n);
// Typed characters as RFC 2047 encoded words ("=?UTF-8?B?...?="), folded onto
// continuation lines between words.
void mail_put_encoded(MailWriter* w, const char* text, std::uint16_t n);

// "Date: " and the local date, time and zone, with its line end.
void mail_put_date_header(MailWriter* w);
// Digits of the local date and time for a unique message id: YYYYMMDDhhmmsscc.
void mail_put_timestamp(MailWriter* w);

// One comma-separated item of an address field: [name_end) the name before
// '<' (empty without one), [address_begin, address_end) the bare address.
struct MailItem {
  std::uint16_t begin, name_end;
  std::uint16_t address_begin, address_end;
};
MailItem mail_item_parts(const char* text, std::uint16_t begin, std::uint16_t end);
// The next item of text [0, n) from *pos, read leniently: commas inside
// quotes or angle brackets, and a comma in a display name before an address
// in angle brackets ("Doe, John <john@example.net>"), do not split; false
// after the last.
bool mail_next_item(const char* text, std::uint16_t n, std::uint16_t* pos, std::uint16_t* begin, std::uint16_t* end);
// The message the envelope sends: written by mail_message.cpp as the segments
// go, `length` bytes in eight bits.
void mail_envelope_set_message(std::uint16_t length, bool eight_bit);

// What the server refused in the dialogue: each refused recipient (through
// smtp_refused) or, when none was, the message; and the window that lists
// them, with the server's own text.
extern GuiWindow mail_refusals_window;
void mail_refusals_clear();
void mail_refusal_of_message(std::uint16_t code, const char* text);
void mail_refusal_of_login(std::uint16_t code, const char* text);
std::uint16_t mail_refused_count();
void mail_refusals_build();
void mail_refusals_open();

// The setup window: built once, and applied when its "Ok" is pressed.
extern GuiWidget mail_setup_ok;
void mail_setup_build();
void mail_apply_setup();
