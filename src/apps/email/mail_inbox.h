// The incoming side of the e-mail client: the POP3 client that runs one
// dialogue at a time over a connection to the setup's incoming server (plain
// with STLS on any port but 995, TLS from the first byte on 995), and the
// reading view that shows a message in the text area's place, a screen at a
// time, the server held back between screens.
#pragma once
#include <cstdint>

#include "apps/email/pop3.h"
#include "gui/records.h"

constexpr std::uint8_t MAIL_ROW_TEXT = 33;  // a message row's label: sender and subject

// --- The POP3 client (pop3_client.cpp) ---

// Starts a dialogue with the incoming server: the list of the newest six,
// one message read, or one deleted. Its outcome is told on the status line.
void pop3_client_start(Pop3Job job, std::uint32_t message);
// A dialogue is under way (its server looked up, connected, or held by its reader).
bool pop3_client_busy();
// ... and it is a deletion, which nothing may cut short.
bool pop3_client_deleting();
// The reader wants the next screen: kept bytes are read on, the window opened.
void pop3_client_resume();
// The reader is gone (another message, a delete, New mail): the connection
// ends without another word.
void pop3_client_drop();
void pop3_client_on_found(const char* name);
// The connection's reports, plain or through the TLS layer.
void pop3_net_handler(void* state);
// A new process: nothing under way, nothing listed.
void pop3_client_reset();
// The listed messages, newest first: how many, and the number and summary of each.
std::uint8_t pop3_client_listed();
std::uint32_t pop3_client_number(std::uint8_t row);
const MimeSummary* pop3_client_summary(std::uint8_t row);
// A message was deleted: the rows after it move up, the numbers above it down by one.
void pop3_client_forget(std::uint8_t row);

// --- The reading view (mail_reading.cpp) ---

// The text of message row `i`, which its label shows.
char* mail_row_text(std::uint8_t i);
// Fills the six rows from the list.
void mail_rows_fill();
// The window's part while reading row `row`'s message; the widgets to add.
void mail_reading_add(GuiWindow* window, std::uint8_t row);
bool mail_reading_shown();
void mail_reading_hide();
std::uint8_t mail_reading_row();
// The body's sink: the text and an HTML-only message's bytes (tags dropped).
MimeBodySink mail_reading_sink();
void mail_reading_html_charset(MimeCharset charset);
// The screen is full and the reader has not yet asked for more.
bool mail_reading_full();
// The message's end (whole or not): the last row is shown.
void mail_reading_end();
// Down: the next screen from what is kept, else from the connection.
void mail_reading_down();
extern GuiWidget mail_down_button, mail_delete_button;
// The server confirmed the deletion of the message being read (mail_window.cpp).
void mail_deleted();
