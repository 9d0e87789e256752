// The system's capacities, each stated once with the reason for its value:
// CAP_ those that several modules share, OPT_ the tunable sizes of one
// module's tables. A module names a capacity in its own words (NET_CONNS,
// BROWSER_ADDRESS_SIZE) and takes its value from here, so that a build for a
// larger machine changes this one file. Every table stays static and fixed in
// size.
#pragma once
#include <cstdint>

// The text screen: 80 columns of 25 rows, each cell a character and its
// attribute in video memory.
constexpr std::uint8_t CAP_SCREEN_COLUMNS = 80;
constexpr std::uint8_t CAP_SCREEN_ROWS = 25;
constexpr std::uint16_t CAP_SCREEN_ROW_BYTES = CAP_SCREEN_COLUMNS * 2;

// A web address holds 253 characters: typed, followed, redirected to, sent
// as a form's query, or asked for as a path; the long addresses of real
// pages fit. Buffers add the terminator (and an attribute value one more
// character, which tells a value too long), all within 8-bit sizes.
constexpr std::uint8_t CAP_ADDRESS_LEN = 253;
constexpr std::uint8_t CAP_ADDRESS_SIZE = CAP_ADDRESS_LEN + 1;

// The host name of a web address holds 32 characters.
constexpr std::uint8_t CAP_HOST_NAME_LEN = 32;
constexpr std::uint8_t CAP_HOST_NAME_SIZE = CAP_HOST_NAME_LEN + 1;

// The event kernel.
constexpr std::uint8_t OPT_KERN_QUEUE_SIZE = 32;  // events of a busy pass: keys, redraws and the stack's reports
constexpr std::uint8_t OPT_KERN_LISTENERS = 32;   // every process listening for the broadcast events it needs
constexpr std::uint8_t OPT_KERN_TIMERS = 4;       // the toolkit's tick and the mail client's watch, with room for two

// The TCP/IP stack.
constexpr std::uint8_t OPT_NET_CONNS = 6;         // the three programs' connections, one closing of each
constexpr std::uint8_t OPT_NET_UDP_CONNS = 1;     // the resolver's
constexpr std::uint8_t OPT_NET_LISTEN_PORTS = 6;  // server programs; the desktop's programs listen on none
// Room for a whole datagram of 576 bytes, the size every host must take.
constexpr std::uint16_t OPT_NET_BUF_SIZE = 576;
constexpr std::uint8_t OPT_DNS_ENTRIES = 8;  // names looked up lately, kept for their programs
constexpr std::uint8_t OPT_ARP_ENTRIES = 8;  // an Ethernet segment's neighbours

// The serial rings. Two frames of the largest datagram with every byte
// escaped (2 x 1154 bytes) fit the receive ring with room to spare: one waits
// whole while the stack works on the one before, so a peer may have two
// segments in flight (at 960 bytes a second the ring holds over four seconds
// of line). The transmit ring holds two such frames, the two segments the
// stack keeps in flight: a frame is queued only whole.
constexpr std::uint16_t OPT_UART_RX_SIZE = 4096;
constexpr std::uint16_t OPT_UART_TX_SIZE = 2320;

// The toolkit.
constexpr std::uint8_t OPT_GUI_REDRAW_QUEUE = 4;  // widgets drawn alone; more in one pass redraw their window
constexpr std::uint8_t OPT_GUI_WRAP_ROWS = 16;    // a text area's rows whose ends are recorded, a bit each

// The browser.
constexpr std::uint16_t OPT_PAGE_ARENA_SIZE = 2048;  // one screen's link addresses, field names, values and options
constexpr std::uint8_t OPT_PAGE_FIELDS = 64;         // form widgets on one screen
constexpr std::uint8_t OPT_PAGE_FORMS = 4;           // the forms whose fields one screen can show
// A page's form fields, kept across its screens so that a form is sent
// whole: a login's or a long survey's (30 fields of about 20 bytes each fill
// a fifth of it).
constexpr std::uint16_t OPT_PAGE_FORM_FIELDS = 128;
constexpr std::uint16_t OPT_PAGE_FORM_BYTES = 4096;
constexpr std::uint16_t OPT_PAGE_QUERY_SIZE = 1025;  // a POST body: 1024 characters (a GET's query, an address)
constexpr std::uint8_t OPT_BROWSER_HISTORY = 4;      // pages Back returns to
constexpr std::uint8_t OPT_BROWSER_VISITED = 10;     // pages the history list offers, the newest first
// The pages kept for Page Up, Back and Home without the line: the one read
// and the one before, each with its last 64 KB of body bytes (the whole of a
// page under 64 KB) and the parser's and layout's state at screen boundaries.
constexpr std::uint8_t OPT_BROWSER_KEPT_PAGES = 2;
constexpr std::uint32_t OPT_BROWSER_KEPT_BYTES = 64 * 1024;
// Snapshots per page, one a screen. When they are all taken, those whose
// bytes are still kept are thinned first (a screen there needs no line), so
// a screen before the kept bytes comes with a Range from at most one screen
// above it on pages of up to about 48 + 3/4 K screens, K being the screens in
// the kept 64 KB: 80 screens of 1.4 KB, 64 of 2.5 KB, 55 of 5.6 KB. Past
// that every other one goes, and they are taken twice as far apart.
constexpr std::uint8_t OPT_BROWSER_SNAPSHOTS = 48;
constexpr std::uint8_t OPT_HTTP_LINE_SIZE = 200;     // a status or header line worth reading whole

// The bare PC: both serial rings and their records, with room to spare for a
// larger pair.
constexpr std::uint32_t OPT_METAL_HEAP_SIZE = 32 * 1024;
