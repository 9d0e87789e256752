// The telnet client as a user sees it, with a TCP peer in memory at the stack's
// level: what goes out in which segment, what arrives and how it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/telnet/telnet_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "peer/tcp_peer.h"

namespace {

// The window's interior starts at column 1, row 3; its text area is rows 11
// to 20, its status line row 22.
constexpr int kAreaRow = 11;
constexpr int kBottom = kAreaRow + TELNET_ROWS - 1;
constexpr int kStatusRow = 22;

std::string padded(const std::string& text) { return text + std::string(TELNET_COLUMNS - text.size(), ' '); }

class Telnet : public testing::Test {
 protected:
  Telnet() { std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr); }

  // From the Programs menu: F1 opens the system menu, Right the launcher's.
  void open() { sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER}); }

  // Host and port typed from the Host entry, which has the focus; ends on
  // Connect. Typing starts editing an entry and Enter ends it.
  void connect(const char* host, const char* port) {
    if (*host) {
      sc.type(host);
      sc.press(GUI_KEY_ENTER);
    }
    sc.press(GUI_KEY_DOWN);
    sc.type(port);
    sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_ENTER});
  }

  // Open, connect to the peer and take its SYN+ACK; the focus ends on Connect.
  void establish(std::uint16_t mss = NET_MSS) {
    open();
    connect("10.0.0.1", "23");
    const PeerSegment ack = peer.accept(mss);
    ASSERT_TRUE(ack.sent);
    EXPECT_TRUE(ack.data.empty());  // the client starts no negotiation of its own
    sc.settle();
    ASSERT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));
  }

  // From Connect, down to the line entry, type, and Enter, which sends the
  // line; the focus stays on the entry.
  void send_line(const char* text) {
    sc.press(GUI_KEY_DOWN);
    sc.type(text);
    sc.press(GUI_KEY_ENTER);
  }

  // From Connect, down past the line and Send to Disconnect, press it, and
  // back up to Connect.
  void disconnect() {
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
    sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP});
  }

  testing::AssertionResult area(int row, const std::string& text) const {
    return sc.shows(1, kAreaRow + row, padded(text));
  }

  // A row of the text area as its bytes (code page 437), empty cells as spaces.
  std::string area_bytes(int row) const {
    std::string bytes;
    for (int x = 0; x < TELNET_COLUMNS; ++x) {
      const std::uint8_t c = sc.ch(1 + x, kAreaRow + row);
      bytes.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    return bytes;
  }

  // The rows `shown` (separated by '\n', in code page 437) end on the row
  // above the bottom one.
  testing::AssertionResult rows_above_bottom(const std::string& shown) const {
    std::vector<std::string> rows{""};
    for (const char c : shown) {
      if (c == '\n')
        rows.emplace_back();
      else
        rows.back().push_back(c);
    }
    const int first = TELNET_ROWS - 1 - static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string seen = area_bytes(first + static_cast<int>(i));
      if (seen != padded(rows[i]))
        return testing::AssertionFailure() << "row " << first + static_cast<int>(i) << ": expected "
                                           << testing::PrintToString(padded(rows[i])) << ", seen "
                                           << testing::PrintToString(seen) << "\n"
                                           << sc.screen();
    }
    return testing::AssertionSuccess();
  }

  Scenario sc;
  TcpPeer peer{23};
};

TEST_F(Telnet, ConnectsToADottedQuadAndShowsTextAsItArrives) {
  open();
  EXPECT_TRUE(sc.shows(0, 2, "+[Simple telnet]"));
  connect("10.0.0.1 spare", "23");
  EXPECT_TRUE(sc.shows(1, 4, "|10.0.0.1                |"));  // cut to its first word
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connecting...")));
  EXPECT_TRUE(area(8, "Connecting..."));
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_EQ(peer.conn()->tcp_state, NET_SYN_SENT);
  peer.accept(NET_MSS);
  sc.settle();
  EXPECT_TRUE(area(8, "Connected"));

  // A line in several segments goes on where the last one stopped; NUL bytes
  // are dropped, not taken as the end; a row wraps after 38 characters.
  const std::string long_text(39, 'w');
  const struct {
    std::string received;
    const char* row8;
    const char* bottom;
  } cases[] = {
      {"abc", "Connected", "abc"},
      {"de\r\n", "abcde", ""},
      {std::string("x\0y\r\n", 5), "xy", ""},
      {"one\rtwo\r\n", "two", ""},  // a carriage return alone goes back to column 0
  };
  for (const auto& c : cases) {
    peer.send_text(c.received);
    sc.settle();
    EXPECT_TRUE(area(8, c.row8)) << c.received;
    EXPECT_TRUE(area(9, c.bottom)) << c.received;
  }
  peer.send_text(long_text);
  sc.settle();
  EXPECT_TRUE(area(8, std::string(38, 'w')));
  EXPECT_TRUE(area(9, "w"));

  // A message starts a row of its own: the peer's unfinished row ends first.
  peer.send(PEER_FIN | PEER_ACK, peer_bytes("bye"));
  sc.settle();
  EXPECT_TRUE(area(7, "wbye"));
  EXPECT_TRUE(area(8, "Connection closed"));
  EXPECT_TRUE(area(9, ""));
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connection closed")));

  // The stack may report the close again when the peer acknowledges our FIN:
  // the end is shown once.
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_TRUE(area(7, "wbye"));
  EXPECT_TRUE(area(8, "Connection closed"));
}

// The focus goes through the window's widgets in reading order, Disconnect
// last (the window's title and close button follow in the ring), and back.
TEST_F(Telnet, TheFocusGoesInReadingOrderWithDisconnectLast) {
  open();
  const std::string order[] = {"host", "port", "Connect", "line", "Send", "Disconnect"};
  const auto focused = [] {
    const GuiWidget* widget = telnet_window.focused;
    if (widget == nullptr) return std::string("none");
    if (widget->text == telnet_host) return std::string("host");
    if (widget->text == telnet_port) return std::string("port");
    if (widget->text == telnet_line) return std::string("line");
    return std::string(widget->text);
  };
  EXPECT_EQ(focused(), order[0]);
  for (int i = 1; i < 6; ++i) {
    sc.press(GUI_KEY_DOWN);
    EXPECT_EQ(focused(), order[i]) << "after " << i << " presses of Down";
  }
  for (int i = 4; i >= 0; --i) {
    sc.press(GUI_KEY_UP);
    EXPECT_EQ(focused(), order[i]) << "after " << 5 - i << " presses of Up";
  }
}

// A new user's first steps: Down and Enter right after Connect start editing
// the line (the connection stays), and Enter sends the typed line. Enter in
// the host and port entries only ends their editing.
TEST_F(Telnet, DownAndEnterAfterConnectEditTheLineAndEnterSendsIt) {
  establish();
  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_EQ(telnet_line_entry.state, GUI_TEXTENTRY_EDIT);
  EXPECT_FALSE(peer.tick().sent);  // no FIN
  EXPECT_EQ(peer.conn()->tcp_state, NET_ESTABLISHED);
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));

  sc.type("ls");
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(peer.tick().text(), "ls\r\n");
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_TRUE(area(8, "ls"));

  sc.type("pwd");  // typed, not sent: the focus goes up to the port, whose Enter sends nothing
  sc.press({GUI_KEY_ESCAPE, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_ENTER, GUI_KEY_ENTER});
  EXPECT_FALSE(peer.tick().sent);
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));
}

TEST_F(Telnet, ALongerLineThanThePeersMssGoesOutInPieces) {
  establish(4);
  send_line("hello world");
  const char* pieces[] = {"hell", "o wo", "rld\r", "\n"};
  PeerSegment seg = peer.tick();  // the next poll offers the first piece
  for (const char* piece : pieces) {
    ASSERT_TRUE(seg.sent);
    EXPECT_EQ(seg.text(), piece);
    EXPECT_FALSE(peer.tick().sent) << "a second piece before the first was acknowledged";
    EXPECT_TRUE(area(8, "Connected")) << "echoed before the whole line was acknowledged";
    seg = peer.send(PEER_ACK);  // the acknowledgement draws the next piece
  }
  EXPECT_FALSE(seg.sent);
  sc.settle();
  EXPECT_TRUE(area(8, "hello world"));
  EXPECT_TRUE(sc.shows(1, 8, "|" + std::string(30, ' ') + "|"));  // the line entry is empty again
}

// The same with a wide MSS and a peer window of 3 bytes: the window cuts the
// pieces, and the line is echoed once all of it is acknowledged.
TEST_F(Telnet, APeerWindowOfAFewBytesTakesTheLineInPieces) {
  establish();
  peer.window = 3;
  peer.send(PEER_ACK);  // the window the peer has now
  send_line("hello world");
  PeerSegment seg = peer.tick();
  EXPECT_EQ(seg.text(), "hel");
  EXPECT_EQ(peer.collect(seg, 3, "\r\n"), "hello world\r\n");
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_TRUE(area(8, "hello world"));
}

TEST_F(Telnet, SendWhileALineIsUnacknowledgedCouldNotSend) {
  establish();
  send_line("ls");
  ASSERT_EQ(peer.tick().text(), "ls\r\n");

  sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // Send again
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Could not send")));
  EXPECT_TRUE(area(8, "Connected"));  // the status line only
  EXPECT_TRUE(area(9, ""));
  EXPECT_TRUE(sc.shows(1, 8, "|ls" + std::string(28, ' ') + "|"));  // the entry as typed

  // Typing on while the line is in flight, and Enter, change neither what a
  // retransmission sends nor what is kept afterwards.
  sc.press({GUI_KEY_LEFT, GUI_KEY_ENTER});
  sc.type("x");
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Could not send")));
  PeerSegment again;
  for (int i = 0; i < 5 && !again.sent; ++i) again = peer.tick();
  EXPECT_EQ(again.text(), "ls\r\n");
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_TRUE(area(8, "ls"));  // what went out is echoed
  EXPECT_TRUE(sc.shows(1, 8, "|lsx" + std::string(27, ' ') + "|"));

  // The queue is free again: the entry's text goes out now.
  sc.press({GUI_KEY_RIGHT, GUI_KEY_ENTER});
  EXPECT_EQ(peer.tick().text(), "lsx\r\n");
}

TEST_F(Telnet, RefusesEveryOptionRequestOnceAndShowsOnlyText) {
  establish();
  const PeerBytes opening{0xFF, 0xFD, 24, 0xFF, 0xFB, 1, 0xFF, 0xFD, 31, 'l', 'o', 'g', 'i', 'n', ':', ' '};
  PeerSegment answer = peer.send(PEER_ACK, opening);
  const PeerBytes refusals{0xFF, 0xFC, 24, 0xFF, 0xFC, 31, 0xFF, 0xFE, 1};  // WONT 24, WONT 31, DONT 1
  EXPECT_EQ(answer.data, refusals);  // with the acknowledgement of the request
  sc.settle();
  EXPECT_TRUE(area(9, "login: "));

  // Repeats get no answer (no loops); WONT, DONT and subnegotiations are
  // dropped; IAC IAC is the byte 0xFF; a command split across segments is whole.
  const PeerBytes more{0xFF, 0xFD, 24, 0xFF, 0xFC, 5, 0xFF, 0xFE, 6, 0xFF, 0xFA, 24, 1, 0xFF, 0xF0,
                       'u', 0xFF, 0xFF, 0xFF};
  answer = peer.send(PEER_ACK, more);
  EXPECT_TRUE(answer.sent);
  EXPECT_TRUE(answer.data.empty());
  answer = peer.send(PEER_ACK, PeerBytes{0xFD, 3, 'x'});
  EXPECT_EQ(answer.data, (PeerBytes{0xFF, 0xFC, 3}));
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kBottom, "login: u"));
  EXPECT_EQ(sc.ch(9, kBottom), 0xFF);
  EXPECT_TRUE(sc.shows(10, kBottom, "x "));
}

// What hosts send besides text, as a plain terminal shows it: tabs, backspaces
// and the other controls, escape sequences (shell prompts' colours, window
// titles), UTF-8 and bytes that are not UTF-8. Each case arrives whole and then
// cut in two at every point, so that a sequence split across segments is read
// the same; a line end after it shows the row it leaves.
TEST_F(Telnet, ShowsTheHostsTextAsAPlainTerminalWould) {
  establish();
  const std::string x33(33, 'x');
  const struct {
    std::string received;
    std::string shown;  // rows, the last one where the line end came
  } cases[] = {
      // Tabs go to the next multiple of 8 with spaces; a tab from column 32
      // on fills the row, which wraps as text does.
      {"a\tb", "a       b"},
      {"\tab\tc", "        ab      c"},
      {"abcdefgh\tx", "abcdefgh        x"},
      {"abcdefgh\b\b\b\t\tx", "abcde           x"},  // spaces over what was there
      {x33 + "\ty", x33 + "\ny"},
      {std::string(37, 'x') + "\ty", std::string(37, 'x') + "\ny"},
      {std::string(38, 'x') + "\ty", std::string(38, 'x') + "\n        y"},
      // Backspace: one column back, never before column 0.
      {"abcd\b\bX", "abXd"},
      {"\b\bab", "ab"},
      // BEL, DEL and the other controls show nothing.
      {"a\x07" "b\x01\x0B\x0C\x0E\x1A\x1F\x7F" "c", "abc"},
      // Escape sequences are dropped whole.
      {"\x1B[01;32muser@host\x1B[00m:\x1B[01;34m~\x1B[00m$ ", "user@host:~$ "},
      {"\x1B[?2004h\x1B[2J\x1B[Hok", "ok"},
      {"\x1B]0;user@host: ~\x07$ ", "$ "},
      {"\x1B]0;title\x1B\\$ ", "$ "},
      {"\x1B]0;" + std::string(120, 't') + "\x07$ ", "$ "},  // a long title
      {"\x1B]0;t\x1B[1mbold", "bold"},  // an ESC in a title starts a sequence of its own
      {"\x1B(Bx\x1B=y\x1B#8z", "xyz"},
      {"\x1B\x1B[0mx", "x"},
      // A control breaks a sequence off and does its own work.
      {"\x1B[31\nok", "\nok"},
      {"\x1B\nok", "\nok"},
      {"\x1B[1\rab", "ab"},
      // A runaway: no end 128 bytes after its ESC, and what follows is text again.
      {"\x1B]" + std::string(126, 't') + "ok", "ok"},
      {"\x1B[" + std::string(126, '1') + "ok", "ok"},
      // UTF-8 in one cell per character: the glyph, a one-letter stand-in,
      // nothing for an invisible one, else '?'.
      {"gr\xC3\xBC\xC3\x9F \xE2\x94\x80\xE2\x95\x90", "gr\x81\xE1 \xC4\xCD"},
      {"\xE2\x82\xAC|\xE2\x80\x90|\xF0\x9F\x98\x80|\xE4\xB8\xAD|a\xE2\x80\x8B" "b", "?|-|?|?|ab"},
      // Bytes of no well-formed sequence show as their glyphs (Latin-1, code page 437).
      {"gr\xFC\xDF", "gr\xFC\xDF"},
      {"\xB3 \xC3( \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "\xB3 \xC3( \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80"},
      {"\xE2\x94x\xE2\xC3\xBC", "\xE2\x94x\xE2\x81"},
      {"\xC3\x1B[0mx", "\xC3x"},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut < c.received.size(); ++cut) {
      if (cut > 0) peer.send_text(c.received.substr(0, cut));
      peer.send_text(c.received.substr(cut));
      peer.send_text("\r\n");
      sc.settle();
      EXPECT_TRUE(rows_above_bottom(c.shown)) << testing::PrintToString(c.received) << " cut at " << cut;
    }
  }

  // A sequence the connection's end cuts off shows as it came.
  peer.send(PEER_FIN | PEER_ACK, peer_bytes("ok\xC3"));
  sc.settle();
  EXPECT_EQ(area_bytes(7), padded("ok\xC3"));
  EXPECT_TRUE(area(8, "Connection closed"));
}

// A new connection starts reading afresh: an escape sequence the last one cut
// off swallows nothing.
TEST_F(Telnet, ANewConnectionReadsItsTextAfresh) {
  establish();
  peer.send(PEER_FIN | PEER_ACK, peer_bytes("\x1B]0;title"));
  sc.settle();
  ASSERT_TRUE(area(8, "Connection closed"));
  TcpPeer second{2323};
  std::copy_n("2323", 4, telnet_port);
  sc.press(GUI_KEY_ENTER);  // Connect again
  ASSERT_TRUE(second.accept(NET_MSS).sent);
  sc.settle();
  second.send_text("login: ");
  sc.settle();
  EXPECT_TRUE(area(9, "login: "));
}

// A typed character beyond ASCII goes out in UTF-8, and is echoed as typed;
// a whole line of three-byte characters fits.
TEST_F(Telnet, SendsTypedCharactersInUtf8) {
  establish();
  send_line("gr\x81\xE1 \xC4\xFF");
  EXPECT_EQ(peer.tick().text(), "gr\xC3\xBC\xC3\x9F \xE2\x94\x80\xC2\xA0\r\n");
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_EQ(area_bytes(8), padded("gr\x81\xE1 \xC4\xFF"));

  const std::string line(30, '\xC4');
  sc.type(line.c_str());  // into the emptied entry, which kept the focus
  sc.press(GUI_KEY_ENTER);
  std::string wire;
  for (int i = 0; i < 30; ++i) wire += "\xE2\x94\x80";
  EXPECT_EQ(peer.collect(peer.tick(), NET_MSS, "\r\n"), wire + "\r\n");
  peer.send(PEER_ACK);
  sc.settle();
  EXPECT_EQ(area_bytes(8), padded(line));
}

TEST_F(Telnet, AnswersFollowALineInFlightAndAreNotLost) {
  establish();
  send_line("ab");
  ASSERT_EQ(peer.tick().text(), "ab\r\n");
  // A request that does not acknowledge the line: the answer follows the
  // line in flight at once, as the second segment, and the line is not sent
  // again before its time-out.
  PeerSegment seg = peer.send(PEER_ACK, PeerBytes{0xFF, 0xFD, 7}, false);
  EXPECT_EQ(seg.data, (PeerBytes{0xFF, 0xFC, 7}));
  EXPECT_FALSE(peer.send(PEER_ACK).sent);  // both acknowledged: nothing else queued
  sc.settle();
  EXPECT_TRUE(area(8, "ab"));
}

TEST_F(Telnet, MessagesForBadInput) {
  open();
  connect("", "23");  // the resolver's table would give 0.0.0.0 for no name
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Host not found")));
  // With no DNS server set a name cannot be looked up: said at once.
  sc.press({GUI_KEY_UP, GUI_KEY_UP});
  sc.type("example");
  sc.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Host not found")));
  std::fill(telnet_host, telnet_host + TELNET_HOST_SIZE, '\0');

  // The Host entry holds 10.0.0.1 from here on; the port is written directly.
  sc.press({GUI_KEY_UP, GUI_KEY_UP});
  sc.type("10.0.0.1");
  sc.press(GUI_KEY_ENTER);
  const struct {
    const char* port;
    const char* status;
    std::uint16_t connected_to;
  } cases[] = {
      {"2x3", "Port number error", 0},
      {"70000", "Port number error", 0},  // no other port by wrapping round
      {"65536", "Port number error", 0},
      {"0", "Port number error", 0},
      {"23 9", "Connecting...", 23},  // up to the first space
      {"", "Connecting...", 23},      // the telnet port
      {" 80", "Connecting...", 23},
      {"8080", "Connecting...", 8080},
  };
  for (const auto& c : cases) {
    std::fill(telnet_port, telnet_port + TELNET_PORT_SIZE, '\0');
    std::copy(c.port, c.port + std::string(c.port).size(), telnet_port);
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // Connect
    EXPECT_TRUE(sc.shows(1, kStatusRow, padded(c.status))) << c.port;
    EXPECT_EQ(TcpPeer(c.connected_to).conn() != nullptr, c.connected_to != 0) << c.port;
    if (c.connected_to != 0) {
      disconnect();  // the attempt ends
      EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connection closed"))) << c.port;
    }
    sc.press({GUI_KEY_UP, GUI_KEY_UP});
  }

  // With all six records taken by others there is none.
  const std::uint8_t elsewhere[4] = {10, 0, 0, 9};
  for (int i = 0; i < NET_CONNS; ++i) net_connect(elsewhere, 9);
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Out of memory error")));
}

TEST_F(Telnet, OneConnectionAtATime) {
  establish();
  for (int i = 0; i < 5; ++i) sc.press(GUI_KEY_ENTER);  // Connect, again and again
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Disconnect first")));
  int open_records = 0;
  for (const NetConn& c : net_conns) open_records += c.tcp_state != NET_CLOSED;
  EXPECT_EQ(open_records, 1);
  EXPECT_TRUE(area(8, "Disconnect first"));

  // While the first is being opened, too.
  disconnect();
  peer.send(PEER_ACK);  // our FIN acknowledged
  peer.send(PEER_FIN | PEER_ACK);
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connection closed")));
  sc.press(GUI_KEY_ENTER);  // Connect: a new attempt
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connecting...")));
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Disconnect first")));
  int opening = 0;
  for (const NetConn& c : net_conns) opening += c.tcp_state == NET_SYN_SENT;
  EXPECT_EQ(opening, 1);
}

TEST_F(Telnet, DisconnectWithNothingConnectedAndSendWithNoConnection) {
  open();
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN});  // to Connect
  disconnect();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Not connected")));
  send_line("early");
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Not connected")));
  EXPECT_EQ(telnet_state.pending, nullptr);

  // Nothing typed before goes to the connection opened afterwards.
  sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP});  // from the line up to the Host entry
  connect("10.0.0.1", "23");
  const PeerSegment ack = peer.accept(NET_MSS);
  EXPECT_TRUE(ack.data.empty());
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));
  EXPECT_FALSE(peer.tick().sent);
}

TEST_F(Telnet, DisconnectWhileConnectingEndsTheAttempt) {
  open();
  connect("10.0.0.1", "23");
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_EQ(peer.conn()->tcp_state, NET_SYN_SENT);
  send_line("queued");  // typed for this attempt
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // from the line past Send to Disconnect
  EXPECT_TRUE(area(7, "Connection closed"));
  EXPECT_TRUE(area(8, "Line not sent"));

  // The stack asks the client at its next tick and ends the attempt there:
  // no SYN goes out, nothing is shown or sent.
  const PeerSegment next = peer.tick();
  EXPECT_FALSE(next.sent);
  sc.settle();
  EXPECT_EQ(peer.conn(), nullptr);
  EXPECT_TRUE(area(8, "Line not sent"));
  EXPECT_TRUE(area(9, ""));
}

TEST_F(Telnet, ConnectWhileClosingGivesTheCloseUp) {
  establish();
  send_line("ls");
  ASSERT_EQ(peer.tick().text(), "ls\r\n");
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // from the line past Send to Disconnect
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Closing...")));  // it waits for the line in flight

  // A port that is no port: the close goes on.
  std::fill(telnet_port, telnet_port + TELNET_PORT_SIZE, '\0');
  std::copy_n("x", 1, telnet_port);
  sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_ENTER});  // back up to Connect
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Port number error")));
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_EQ(peer.conn()->tcp_state, NET_ESTABLISHED);

  // Another host's port: the close is given up for it, the line with it.
  std::copy_n("2323", 4, telnet_port);
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(area(7, "Line not sent"));
  EXPECT_TRUE(area(8, "Connecting..."));
  const PeerSegment answer = peer.send(PEER_ACK);  // the old peer's next word is answered with a reset
  EXPECT_EQ(answer.flags & PEER_RST, PEER_RST);
  EXPECT_EQ(peer.conn(), nullptr);
  TcpPeer other{2323};
  EXPECT_TRUE(other.accept(NET_MSS).data.empty());
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));
  EXPECT_TRUE(area(8, "Connected"));
}

TEST_F(Telnet, ALineUnacknowledgedWhenItsConnectionEndsIsDropped) {
  establish();
  send_line("ls");
  ASSERT_EQ(peer.tick().text(), "ls\r\n");
  peer.send(PEER_RST);
  sc.settle();
  EXPECT_TRUE(area(7, "Connection reset by peer"));
  EXPECT_TRUE(area(8, "Line not sent"));
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Line not sent")));

  // The next connection, to another host's port, gets nothing of it.
  std::fill(telnet_port, telnet_port + TELNET_PORT_SIZE, '\0');
  std::copy_n("2323", 4, telnet_port);
  sc.press({GUI_KEY_UP, GUI_KEY_ENTER});  // from the line up to Connect
  TcpPeer other{2323};
  const PeerSegment ack = other.accept(NET_MSS);
  EXPECT_TRUE(ack.data.empty());
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connected")));
  EXPECT_FALSE(other.tick().sent);
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // Send is free again
  EXPECT_EQ(other.tick().text(), "ls\r\n");
}

TEST_F(Telnet, AHostNameConnectsWhenItsOwnQueryIsAnswered) {
  const std::uint8_t server[4] = {10, 0, 0, 53};
  dns_set_server(server);
  open();
  connect("example", "23");
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Resolving host...")));
  DnsEntry* entry = nullptr;
  for (DnsEntry& e : dns_entries)
    if (e.status == DNS_NEW && std::string(e.hostname) == "example") entry = &e;
  ASSERT_NE(entry, nullptr);

  static const char other[] = "other";
  kern_post(dns_ev_found, other, KERN_BROADCAST);  // someone else's name
  sc.settle();
  EXPECT_EQ(peer.conn(), nullptr);

  // The resolver's answer: the address in the table, the event to every listener.
  entry->status = DNS_DONE;
  std::copy(TcpPeer::kAddr, TcpPeer::kAddr + 4, entry->addr);
  kern_post(dns_ev_found, entry->hostname, KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connecting...")));
  ASSERT_NE(peer.conn(), nullptr);

  // The same name resolved again later, for anyone: no second connection.
  kern_post(dns_ev_found, entry->hostname, KERN_BROADCAST);
  sc.settle();
  int open_records = 0;
  for (const NetConn& c : net_conns) open_records += c.tcp_state != NET_CLOSED;
  EXPECT_EQ(open_records, 1);
}

TEST_F(Telnet, DisconnectClosesAndThePeersResetIsShown) {
  establish();
  disconnect();
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Closing...")));
  EXPECT_EQ(peer.conn()->tcp_state, NET_ESTABLISHED);

  // The close goes out at the next callback; text that arrives with it is
  // acknowledged and still shown.
  const PeerSegment fin = peer.send_text("late\r\n");
  EXPECT_EQ(fin.flags, PEER_FIN | PEER_ACK);
  ASSERT_NE(peer.conn(), nullptr);
  EXPECT_EQ(peer.conn()->tcp_state, NET_FIN_WAIT_1);
  peer.send(PEER_RST);
  sc.settle();
  EXPECT_TRUE(area(6, "Closing..."));
  EXPECT_TRUE(area(7, "late"));
  EXPECT_TRUE(area(8, "Connection reset by peer"));
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Connection reset by peer")));
}

TEST_F(Telnet, DisconnectWaitsForTheLineInFlight) {
  establish();
  send_line("ls");
  ASSERT_EQ(peer.tick().text(), "ls\r\n");
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // from the line past Send to Disconnect
  EXPECT_TRUE(sc.shows(1, kStatusRow, padded("Closing...")));

  // The close does not take the place of the segment: it is retransmitted,
  // and the acknowledgement completes the line before the FIN goes out.
  PeerSegment again;
  for (int i = 0; i < 5 && !again.sent; ++i) again = peer.tick();
  EXPECT_EQ(again.text(), "ls\r\n");
  const PeerSegment fin = peer.send(PEER_ACK);
  EXPECT_EQ(fin.flags, PEER_FIN | PEER_ACK);
  EXPECT_TRUE(fin.data.empty());
  sc.settle();
  EXPECT_TRUE(area(7, "Closing..."));
  EXPECT_TRUE(area(8, "ls"));
  EXPECT_TRUE(sc.shows(1, 8, "|" + std::string(30, ' ') + "|"));  // nothing left to send again later
}

}  // namespace
