// The telnet client's pieces, shared by its files: the window and its buffers
// (telnet_window.cpp), the text area (telnet_print.cpp), the peer's text as a
// plain terminal shows it (telnet_screen.cpp), the outgoing queue
// (telnet_send.cpp) and the peer's option requests (telnet_options.cpp).
#pragma once
#include <cstdint>

#include "apps/telnet/telnet.h"
#include "gui/records.h"

constexpr std::uint8_t TELNET_HOST_SIZE = 25;  // 24 characters and the terminator
constexpr std::uint8_t TELNET_PORT_SIZE = 6;   // 5 characters and the terminator
constexpr std::uint8_t TELNET_LINE_SIZE = 31;  // 30 characters and the terminator
constexpr std::uint8_t TELNET_COLUMNS = 38;
constexpr std::uint8_t TELNET_ROWS = 10;
constexpr std::uint16_t TELNET_TEXT_SIZE = TELNET_COLUMNS * TELNET_ROWS;

// The controls the text area acts on.
constexpr char TELNET_BS = 0x08;
constexpr char TELNET_TAB = 0x09;
constexpr char TELNET_LF = 0x0A;
constexpr char TELNET_CR = 0x0D;

// The window and what the event handler and the network handler share.
extern GuiWindow telnet_window;
extern GuiWidget telnet_line_entry;
extern GuiWidget telnet_status;
extern char telnet_host[TELNET_HOST_SIZE];
extern char telnet_port[TELNET_PORT_SIZE];
extern char telnet_line[TELNET_LINE_SIZE];
extern char telnet_text[TELNET_TEXT_SIZE];
extern TelnetState telnet_state;

// Text area. The print column is kept between calls: a line that arrives in
// pieces continues where the last piece ended. A message starts a row of its own.
// One screen byte: LF scrolls, CR goes to column 0, BS one column back (not
// before column 0), TAB writes spaces to the next multiple of 8, NUL does
// nothing; any other byte is a glyph, and the row wraps after 38 of them.
void telnet_put(char c);
void telnet_print_bytes(const char* bytes, std::uint16_t length);
// A new process: an empty text area, printing from the bottom row's start.
void telnet_print_reset();
void telnet_print(const char* text);
void telnet_scroll();
// Prints the message and a line end, makes it the status line, redraws.
void telnet_show_status(const char* text);
// The status line alone.
void telnet_set_status(const char* text);

// Outgoing queue: the typed line and the answers to the peer's option
// requests, one behind the other, both in flight at once.
// 1 when a line is already queued and not yet acknowledged; else converts the
// typed line with its line end into the send buffer, queues it and returns 0.
std::uint8_t telnet_send_line();
// Queues the next waiting item behind what is pending, if there is room.
void telnet_send_next(TelnetState* state);
// A new connection: answers meant for an earlier peer are dropped.
void telnet_send_connected(TelnetState* state);
// The connection has ended: nothing queued for it goes anywhere else. True
// when a typed line was dropped unacknowledged.
bool telnet_send_drop(TelnetState* state);
// A new process: no connection state, nothing queued or in flight.
void telnet_send_reset();

// Option requests. Takes the telnet commands out of the received bytes in
// place and returns how many data bytes remain.
std::uint16_t telnet_options_filter(char* bytes, std::uint16_t length);
// Writes owed answers (3 bytes each) into `out`, at most `room` bytes; returns
// the number of bytes written.
std::uint16_t telnet_options_take(std::uint8_t* out, std::uint16_t room);
// A new peer negotiates afresh.
void telnet_options_reset();

// The peer's text, after the telnet commands are out, to the text area:
// controls other than LF, CR, TAB and BS and whole escape sequences show
// nothing, UTF-8 becomes the screen's characters, and any other byte shows as
// its glyph. A sequence may be split across segments.
void telnet_screen_bytes(const char* bytes, std::uint16_t length);
// The connection has ended: the bytes of a UTF-8 sequence it cut off are shown
// as they came, and an escape sequence it cut off is over.
void telnet_screen_finish();
// A new connection: nothing is half read.
void telnet_screen_reset();
