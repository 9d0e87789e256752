// The e-mail client as a user sees it: the setup on first start, composing,
// erasing, the masked password, and sending to a server played in memory at
// the stack's level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/email/mail_parts.h"
#include "gui/gui.h"
#include "harness/scenario.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "peer/tcp_peer.h"

namespace {

// The e-mail window's interior starts at column 2, row 2: the To, Cc and
// Subject texts at column 11 of rows 10 to 12 (28 wide), the text area's rows
// from column 3 of rows 13 to 21 (36 wide), Send and Erase on row 22, the
// status line at column 2 of row 23 across the window. The setup window's
// interior starts at column 6, row 5.
constexpr int kToRow = 10;
constexpr int kAreaRow = 13;
constexpr int kStatusRow = 23;
constexpr int kPasswordRow = 18;

class MailWindow : public testing::Test {
 protected:
  MailWindow() { std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr); }

  // "E-mail" from the Programs menu, the first time: F1 opens the system menu.
  void open() { sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_ENTER}); }

  // Types into the focused entry and ends the editing.
  void enter(const char* text) {
    sc.type(text);
    sc.press(GUI_KEY_ENTER);
  }
  // The setup from its first entry: the sender and the server, then Ok.
  void setup(const char* sender, const char* server) {
    enter(sender);
    sc.press(GUI_KEY_DOWN);
    if (*server) enter(server);
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  }
  // From To: To, Cc, Subject and the first rows of text; ends on the text area.
  void compose(const char* to, const char* cc, const char* subject, std::initializer_list<const char*> rows) {
    enter(to);
    sc.press(GUI_KEY_DOWN);
    if (*cc) enter(cc);
    sc.press(GUI_KEY_DOWN);
    enter(subject);
    sc.press(GUI_KEY_DOWN);
    for (const char* row : rows) enter(row);  // Enter goes on to the next row
    end_text();
  }
  // Escape ends the text area's editing (Enter there breaks the line).
  void end_text() {
    sc.press(GUI_KEY_ESCAPE);
    ASSERT_EQ(mail_window.focused->state, GUI_TEXTENTRY_NORMAL);
  }
  // From the text area: Send.
  void send() { sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER}); }

  testing::AssertionResult status(const std::string& text) const {
    return sc.shows(2, kStatusRow, text + std::string(MAIL_STATUS_WIDTH - text.size(), ' '));
  }
  static int open_connections() {
    int n = 0;
    for (const NetConn& c : net_conns) n += c.tcp_state != NET_CLOSED;
    return n;
  }

  // The text area's rows as shown, from the first, each without its padding.
  std::string area_row(int r) const {
    std::string shown = sc.text(3, kAreaRow + r, MAIL_TEXT_COLUMNS);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
  }
  // The dialogue with the server in memory, every recipient taken: the
  // message's body as it arrived.
  std::string delivered_body(int recipients = 1) {
    EXPECT_TRUE(peer.accept(NET_MSS).sent);
    peer.send_text("220 mx ESMTP\r\n");
    peer.send_text("250 mx\r\n");
    for (int i = 0; i < recipients; ++i) peer.send_text("250 ok\r\n");
    peer.send_text("250 ok\r\n");
    std::string data = peer.send_text("354 go\r\n").text();
    for (int i = 0; i < 400 && data.find("\r\n.\r\n") == std::string::npos; ++i) data += peer.send(PEER_ACK).text();
    const std::size_t body = data.find("\r\n\r\n"), end = data.rfind("\r\n.\r\n");
    if (body == std::string::npos || end == std::string::npos || end < body) return "";
    return data.substr(body + 4, end + 2 - (body + 4));
  }

  Scenario sc;
  TcpPeer peer{25};
};

TEST_F(MailWindow, FirstStartShowsTheSetupAndLaterStartsOnlyTheWindow) {
  open();
  ASSERT_NE(kern_find_process(4), nullptr);
  EXPECT_STREQ(kern_find_process(4)->name, "E-mail client");
  EXPECT_TRUE(sc.shows(5, 4, "+[E-mail setup]"));
  EXPECT_TRUE(sc.shows(6, 5, "Name and e-mail address"));
  setup("Ann <ann@example.org>", "10.0.0.1 our relay");
  EXPECT_STREQ(mail_server_text, "10.0.0.1");  // cut at its first space
  EXPECT_TRUE(sc.shows(1, 1, "+[E-mail]"));
  EXPECT_TRUE(sc.shows(2, 2, "[Check mail]"));
  EXPECT_TRUE(sc.shows(2, kToRow, "To:"));
  EXPECT_EQ(mail_window.focused, &mail_to_entry);

  sc.press({GUI_KEY_F1, GUI_KEY_DOWN, GUI_KEY_ENTER});  // "E-mail" again
  EXPECT_EQ(kern_find_process(5), nullptr);
  EXPECT_EQ(gui_windows, &mail_window);

  // Its own menu: "Setup" brings the setup back with what it holds.
  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});
  EXPECT_EQ(gui_windows, &mail_setup_window);
  EXPECT_TRUE(sc.shows(7, 6, "Ann <ann@example.org>"));
}

TEST_F(MailWindow, ThePasswordShowsOnlyStars) {
  open();
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN});
  sc.type("s3cret");
  EXPECT_TRUE(sc.shows(6, kPasswordRow, ">******"));  // being edited
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(6, kPasswordRow, "|******                   |"));
  EXPECT_EQ(sc.screen().find("s3cret"), std::string::npos);
  EXPECT_STREQ(mail_password, "s3cret");
  sc.press(GUI_KEY_UP);  // the other entries show their text
  sc.type("pop");
  EXPECT_TRUE(sc.shows(6, 15, ">pop"));
}

// Whatever would discard the message asks first, with the focus on "No" each
// time, so that a reflex Enter keeps it.
TEST_F(MailWindow, NewMailAndEraseAskFirstAndTheDialogAlwaysOpensOnNo) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "cc@example.net", "Hi", {"first row", "second"});
  EXPECT_TRUE(sc.shows(3, kAreaRow, "first row "));

  for (int i = 0; i < 10; ++i) sc.press(GUI_KEY_UP);  // past the entries and the six row buttons
  ASSERT_EQ(gui_windows->focused->text, std::string("New mail"));
  sc.press(GUI_KEY_ENTER);
  ASSERT_NE(gui_dialog, nullptr);
  EXPECT_NE(sc.screen().find("Really cancel message?"), std::string::npos);
  sc.press(GUI_KEY_ENTER);  // "No"
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(sc.shows(3, kAreaRow, "first row "));
  EXPECT_TRUE(sc.shows(11, kToRow, "bob@example.net "));

  sc.press(GUI_KEY_ENTER);  // New mail again, and Yes: a fresh message
  sc.press({GUI_KEY_LEFT, GUI_KEY_ENTER});
  EXPECT_EQ(gui_dialog, nullptr);
  for (int row = kToRow; row < kToRow + 3; ++row) EXPECT_TRUE(sc.shows(11, row, std::string(28, ' ')));
  EXPECT_TRUE(sc.shows(3, kAreaRow, std::string(36, ' ')));
  EXPECT_EQ(mail_window.focused, &mail_to_entry);
  for (int i = 0; i < 7; ++i) sc.press(GUI_KEY_UP);  // from To
  ASSERT_EQ(gui_windows->focused->text, std::string("New mail"));
  sc.press(GUI_KEY_ENTER);  // nothing to lose: no question
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_EQ(mail_window.focused, &mail_to_entry);

  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN});
  sc.type("kept");
  end_text();
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // Erase
  ASSERT_NE(gui_dialog, nullptr);
  EXPECT_NE(sc.screen().find("[Yes]         [No]"), std::string::npos);
  sc.press({GUI_KEY_LEFT, GUI_KEY_ENTER});  // Yes
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(sc.shows(3, kAreaRow, std::string(36, ' ')));
  EXPECT_EQ(mail_window.focused, &mail_to_entry);
  enter("new@example.net");  // typing starts at the empty To's beginning
  EXPECT_STREQ(mail_to, "new@example.net");

  // Erase once more: after a Yes the dialog still opens on No.
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_NE(gui_dialog, nullptr);
  sc.press(GUI_KEY_ENTER);
  EXPECT_STREQ(mail_to, "new@example.net");
}

// A message row's button leaves the composer on the screen and in the focus
// order: Down from the row buttons reaches the To entry.
TEST_F(MailWindow, AMessageRowsButtonLeavesTheComposerAsItWas) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "", "Hi", {"text"});
  for (int i = 0; i < 4; ++i) sc.press(GUI_KEY_UP);
  ASSERT_EQ(gui_windows->focused->text, std::string(" "));
  sc.press(GUI_KEY_ENTER);
  EXPECT_TRUE(sc.shows(2, kToRow, "To:"));
  EXPECT_TRUE(sc.shows(3, kAreaRow, "text "));
  sc.press(GUI_KEY_DOWN);
  EXPECT_EQ(mail_window.focused, &mail_to_entry);
}

TEST_F(MailWindow, SendTellsWhatIsMissingAndOpensNothing) {
  open();
  setup("ann@example.org", "");
  compose("bob@example.net", "", "x", {"y"});
  send();
  EXPECT_TRUE(status("No mail server set"));
  EXPECT_EQ(open_connections(), 0);

  sc.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});  // the setup again, still on Ok: up to the server
  sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP});
  enter("mx.example.net");
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  sc.press(GUI_KEY_ENTER);  // the focus is still on Send
  EXPECT_TRUE(status("Host not found"));  // no name server is set
  EXPECT_EQ(open_connections(), 0);
}

TEST_F(MailWindow, AServerThatNeverAnswersEndsWithTheStacksTimeOut) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "", "x", {"y"});
  send();
  ASSERT_TRUE(status("Sending message..."));
  sc.advance(30 * 182 / 10);  // the connection request goes unanswered
  EXPECT_TRUE(status("Sending message..."));
  for (int i = 0; i < 60 && status("Sending message..."); ++i) sc.advance(SMTP_WATCH_TICKS);
  EXPECT_TRUE(status("No answer from server"));
  sc.press(GUI_KEY_ENTER);  // ready for the next try
  EXPECT_TRUE(status("Sending message..."));
}

// The outgoing server's port: any from 1 to 65535, nothing beyond.
TEST_F(MailWindow, TheServersPortIsUsedWithinItsRange) {
  open();
  setup("ann@example.org", "10.0.0.1:65536");
  compose("bob@example.net", "", "x", {"y"});
  send();
  EXPECT_TRUE(status("Port number error"));
  const struct {
    const char* server;
    const char* status;
    std::uint16_t port;  // of the connection opened; 0 for none
  } cases[] = {
      {"10.0.0.1:0", "Port number error", 0},
      {"10.0.0.1:", "Port number error", 0},
      {"10.0.0.1:65535", "Sending message...", 65535},
  };
  for (const auto& c : cases) {
    sc.press(GUI_KEY_F1);  // the E-mail menu's "Setup", still on Ok: up to the server
    for (int i = 0; i < 4 && std::string(gui_menus.open->title) != "E-mail"; ++i) sc.press(GUI_KEY_RIGHT);
    sc.press(GUI_KEY_ENTER);
    sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_ENTER, GUI_KEY_CLEAR});
    enter(c.server);
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
    EXPECT_STREQ(mail_server_text, c.server);
    sc.press(GUI_KEY_ENTER);  // the focus stays on Send
    EXPECT_TRUE(status(c.status)) << c.server;
    EXPECT_EQ(open_connections(), c.port != 0) << c.server;
    for (const NetConn& conn : net_conns) {
      if (conn.tcp_state == NET_CLOSED) continue;
      EXPECT_EQ(conn.remote_port, net_htons(c.port)) << c.server;
    }
  }
}

// Another program's lookup ending first says nothing about the mail server's.
TEST_F(MailWindow, AnotherProgramsLookupLeavesTheStatusAlone) {
  const std::uint8_t name_server[4] = {10, 0, 0, 53};
  dns_set_server(name_server);
  open();
  setup("ann@example.org", "mx.example");
  compose("bob@example.net", "", "x", {"y"});
  send();
  ASSERT_TRUE(status("Resolving host..."));
  static char other[] = "www.example";
  kern_post(dns_ev_found, other, KERN_BROADCAST);
  sc.settle();
  EXPECT_TRUE(status("Resolving host..."));
  EXPECT_EQ(open_connections(), 0);
}

// The whole dialogue with a server in memory: what goes out is what was
// typed, a second Send meanwhile changes nothing, and the status line follows.
TEST_F(MailWindow, SendsTheMessageAndAnotherSendWaitsForTheFirst) {
  open();
  setup("Ann <ann@example.org>", "10.0.0.1");
  compose("bob@example.net", "", "Lunch", {"At noon?", ".", "", "Ann"});
  send();
  EXPECT_TRUE(status("Sending message..."));
  ASSERT_NE(peer.conn(), nullptr);
  sc.press(GUI_KEY_ENTER);  // Send again
  EXPECT_TRUE(status("Still sending..."));
  EXPECT_EQ(open_connections(), 1);
  // Erase and New mail change nothing while the message goes out.
  sc.press({GUI_KEY_RIGHT, GUI_KEY_ENTER});
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(sc.shows(3, kAreaRow, "At noon? "));
  for (int i = 0; i < 12 && gui_windows->focused->text != std::string("New mail"); ++i) sc.press(GUI_KEY_UP);
  mail_status.text = "";
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(status("Still sending..."));
  EXPECT_TRUE(sc.shows(3, kAreaRow, "At noon? "));

  ASSERT_TRUE(peer.accept(NET_MSS).sent);
  EXPECT_EQ(peer.send_text("220 mx ESMTP\r\n").text(), "EHLO [10.0.0.2]\r\n");  // the own address
  EXPECT_EQ(peer.send_text("250 mx\r\n").text(), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(peer.send_text("250 ok\r\n").text(), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(peer.send_text("250 ok\r\n").text(), "DATA\r\n");
  std::string data = peer.send_text("354 go\r\n").text();
  for (int i = 0; i < 10 && data.find("\r\n.\r\n") == std::string::npos; ++i) data += peer.send(PEER_ACK).text();
  const std::size_t body = data.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_NE(data.find("\r\nFrom: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: Lunch\r\n"),
            std::string::npos)
      << data;
  EXPECT_EQ(data.substr(body + 4), "At noon?\r\n..\r\n\r\nAnn\r\n.\r\n");
  sc.settle();
  EXPECT_TRUE(status("Still sending..."));  // no verdict yet

  EXPECT_EQ(peer.send_text("250 2.0.0 queued\r\n").text(), "QUIT\r\n");
  sc.settle();
  EXPECT_TRUE(status("SMTP done"));
  EXPECT_EQ(peer.send(PEER_ACK).flags & PEER_FIN, PEER_FIN);
}

// A server whose window holds 5 bytes takes each command and the message in
// pieces of at most that, and the dialogue ends as with a wide window.
TEST_F(MailWindow, APeerWindowOfAFewBytesTakesEachCommandAndTheMessageInPieces) {
  open();
  setup("Ann <ann@example.org>", "10.0.0.1");
  compose("bob@example.net", "", "Lunch", {"At noon?"});
  send();
  peer.window = 5;
  ASSERT_TRUE(peer.accept(NET_MSS).sent);
  EXPECT_EQ(peer.collect(peer.send_text("220 mx ESMTP\r\n"), 5, "\r\n"), "EHLO [10.0.0.2]\r\n");
  EXPECT_EQ(peer.collect(peer.send_text("250 mx\r\n"), 5, "\r\n"), "MAIL FROM:<ann@example.org>\r\n");
  EXPECT_EQ(peer.collect(peer.send_text("250 ok\r\n"), 5, "\r\n"), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(peer.collect(peer.send_text("250 ok\r\n"), 5, "\r\n"), "DATA\r\n");
  const std::string data = peer.collect(peer.send_text("354 go\r\n"), 5, "\r\n.\r\n");
  EXPECT_NE(data.find("\r\nSubject: Lunch\r\n"), std::string::npos) << data;
  EXPECT_EQ(data.substr(data.find("\r\n\r\n") + 4), "At noon?\r\n.\r\n");
  EXPECT_EQ(peer.collect(peer.send_text("250 2.0.0 queued\r\n"), 5, "\r\n"), "QUIT\r\n");
  sc.settle();
  EXPECT_TRUE(status("SMTP done"));
}

// A name still being looked up when the system boots again is forgotten with
// everything else: the next Send goes ahead instead of "Still sending...".
TEST_F(MailWindow, ALookupUnderWayAtANewBootLeavesNothingBehind) {
  const std::uint8_t name_server[4] = {10, 0, 0, 53};
  dns_set_server(name_server);
  open();
  setup("ann@example.org", "mx.example.net");
  compose("bob@example.net", "", "x", {"y"});
  send();
  EXPECT_TRUE(status("Resolving host..."));

  Scenario again;
  std::copy(TcpPeer::kHost, TcpPeer::kHost + 4, net_hostaddr);
  again.press({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_DOWN, GUI_KEY_ENTER});
  for (const char* text : {"ann@example.org", "10.0.0.2"}) {
    again.type(text);
    again.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
  }
  again.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});  // Ok
  again.type("bob@example.net");
  again.press({GUI_KEY_ENTER, GUI_KEY_DOWN, GUI_KEY_DOWN});
  again.type("x");
  again.press({GUI_KEY_ENTER, GUI_KEY_DOWN});
  again.type("y");
  again.press(GUI_KEY_ESCAPE);
  again.press({GUI_KEY_DOWN, GUI_KEY_ENTER});  // Send
  EXPECT_FALSE(again.shows(2, kStatusRow, "Still sending..."));
  EXPECT_EQ(open_connections(), 1);
}

// A message far longer than the nine rows: the area scrolls over it, Page Up
// and Page Down go a screen at a time, and every line arrives whole, in
// order, none glued to the next.
TEST_F(MailWindow, ALongMessageScrollsItsNineRowsAndArrivesWhole) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "", "Long", {});
  sc.press(GUI_KEY_ENTER);  // back into the text area
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    const std::string line = "Line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".";
    sc.type(line.c_str());
    if (i < 30) sc.press(GUI_KEY_ENTER);
    expected += line + "\r\n";
  }
  EXPECT_EQ(area_row(0), "Line 22.");
  EXPECT_EQ(area_row(8), "Line 30.");
  sc.press({GUI_KEY_PAGE_UP, GUI_KEY_PAGE_UP});
  EXPECT_EQ(area_row(0), "Line 12.");
  sc.press({GUI_KEY_PAGE_UP, GUI_KEY_PAGE_UP});
  EXPECT_EQ(area_row(0), "Line 01.");
  EXPECT_TRUE(sc.cursor_at(3 + 8, kAreaRow)) << "the column is kept";
  sc.press(GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(area_row(0), "Line 02.");  // the view moves only as far as the cursor needs
  EXPECT_TRUE(sc.shows(2, kAreaRow + 8, ">Line 10."));
  end_text();
  send();
  EXPECT_EQ(delivered_body(), expected);
}

// Typing, Enter, Backspace and Delete re-flow the paragraph they touch: the
// rows are always those of the text as if typed anew.
TEST_F(MailWindow, EditsReflowTheParagraphSoNoRowIsEverRagged) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "", "Reflow", {});
  sc.press(GUI_KEY_ENTER);
  sc.type("one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
  EXPECT_EQ(area_row(0), "one two three four five six seven");
  EXPECT_EQ(area_row(1), "eight nine ten eleven twelve");
  EXPECT_EQ(area_row(2), "thirteen fourteen");
  // A word at the paragraph's start pushes one word down a row each, no row
  // of its own.
  sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_HOME});
  sc.type("zero ");
  EXPECT_EQ(area_row(0), "zero one two three four five six");
  EXPECT_EQ(area_row(1), "seven eight nine ten eleven twelve");
  EXPECT_EQ(area_row(2), "thirteen fourteen");
  EXPECT_EQ(area_row(3), "");
  // Backspace and Delete take them back up.
  for (int i = 0; i < 5; ++i) sc.press(GUI_KEY_BACKSPACE);
  EXPECT_EQ(area_row(0), "one two three four five six seven");
  EXPECT_EQ(area_row(1), "eight nine ten eleven twelve");
  sc.press({GUI_KEY_DELETE, GUI_KEY_DELETE, GUI_KEY_DELETE, GUI_KEY_DELETE});
  EXPECT_EQ(area_row(0), "two three four five six seven eight");
  EXPECT_EQ(area_row(1), "nine ten eleven twelve thirteen");
  EXPECT_EQ(area_row(2), "fourteen");
  // Enter in the middle splits the paragraph; Backspace joins it again.
  sc.press({GUI_KEY_DOWN, GUI_KEY_HOME, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT, GUI_KEY_RIGHT});
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(area_row(0), "two three four five six seven eight");
  EXPECT_EQ(area_row(1), "nine");
  EXPECT_EQ(area_row(2), " ten eleven twelve thirteen fourteen");
  sc.press(GUI_KEY_BACKSPACE);
  EXPECT_EQ(area_row(1), "nine ten eleven twelve thirteen");
  EXPECT_EQ(area_row(2), "fourteen");
  end_text();
  send();
  EXPECT_EQ(delivered_body(), "two three four five six seven eight\r\nnine ten eleven twelve thirteen\r\nfourteen\r\n");
}

// A full store takes no key more, and says so; nothing typed is lost.
TEST_F(MailWindow, AFullMessageRefusesTheKeyAndSaysSo) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net", "", "Full", {});
  std::memset(mail_body, 'x', MAIL_BODY_SIZE - 1);
  mail_body_len = MAIL_BODY_SIZE - 1;
  sc.press(GUI_KEY_ENTER);
  sc.type("ab");
  EXPECT_EQ(mail_body_len, MAIL_BODY_SIZE);
  EXPECT_EQ(mail_body[0], 'a');
  EXPECT_EQ(mail_body[1], 'x');
  EXPECT_TRUE(status("Message full"));
  sc.press(GUI_KEY_ENTER);  // no line break either
  EXPECT_EQ(mail_body_len, MAIL_BODY_SIZE);
  sc.press(GUI_KEY_BACKSPACE);
  sc.type("b");
  EXPECT_EQ(mail_body[0], 'b');
}

// To and Cc take a list of four named addresses, the Subject a whole line;
// each scrolls in its field and a full one refuses the key. Tab moves on as
// Down does, in an entry being edited or not.
TEST_F(MailWindow, EntriesHoldRealAddressListsAndTabMovesOn) {
  open();
  setup("ann@example.org", "10.0.0.1");
  const std::string to =
      "Bob Smith <bob.smith@example.net>, Carl Jones <carl.jones@example.com>; "
      "Dora Miller <dora.miller@example.org>, Erik Larsen <erik.larsen@example.net>, Fay <fay@example.com>";
  const std::string subject = "Minutes of the meeting on the budget for next year, part two, with the figures";
  sc.type(to.c_str());
  EXPECT_EQ(std::string(mail_to), to);
  EXPECT_EQ(sc.ch(10, kToRow), 0xAE);  // scrolled: the start is off the left edge
  sc.press(GUI_KEY_TAB);
  EXPECT_EQ(mail_window.focused->text, mail_cc);
  sc.press(GUI_KEY_TAB);  // not being edited: Tab still moves on
  ASSERT_EQ(mail_window.focused->text, mail_subject);
  sc.type(subject.c_str());
  EXPECT_EQ(std::string(mail_subject), subject);
  sc.press(GUI_KEY_TAB);
  EXPECT_EQ(mail_window.focused->text, mail_view);
  sc.type("Hi");
  sc.press(GUI_KEY_TAB);  // out of the text area too
  EXPECT_EQ(mail_window.focused->text, std::string("Send"));
  sc.press(GUI_KEY_ENTER);
  const std::string body = delivered_body(5);
  EXPECT_EQ(body, "Hi\r\n");

  // A full entry: the key is refused where it is seen, never a cut address.
  std::memset(mail_cc, 0, sizeof mail_cc);
  std::memset(mail_cc, 'c', MAIL_FIELD_LEN - 9);
  std::memcpy(mail_cc + MAIL_FIELD_LEN - 9, "@x.net, d", 9);
  for (int i = 0; i < 12 && mail_window.focused->text != mail_cc; ++i) sc.press(GUI_KEY_UP);
  ASSERT_EQ(mail_window.focused->text, mail_cc);
  sc.press(GUI_KEY_END);
  sc.type("@y.net");
  EXPECT_EQ(std::string(mail_cc).substr(MAIL_FIELD_LEN - 9), "@x.net, d");
}

// The setup's mistakes each get a status that says what is wrong, and open
// nothing; a port after a space is not taken for a comment.
TEST_F(MailWindow, SetupMistakesAreNamedAtSend) {
  open();
  setup("ann@example.org", "");
  compose("bob@example.net", "", "x", {"y"});
  send();  // the focus on Send
  ASSERT_TRUE(status("No mail server set"));
  const struct {
    const char* sender;
    const char* server;
    const char* status;
  } cases[] = {
      {"ann@example.org", "10.0.0.1 2501", "Server and port: write host:port"},
      {"ann@example.org", " 10.0.0.1", "Server begins with a space"},
      {"ann@example.org", "smtp://10.0.0.1:2501", "Server: no smtp:// before it"},
      {"ann@example", "10.0.0.1", "Sender's domain has no dot"},
      {"ann@example.org", "10.0.0.1 our relay", "Sending message..."},
  };
  for (const auto& c : cases) {
    sc.press(GUI_KEY_F1);
    for (int i = 0; i < 4 && std::string(gui_menus.open->title) != "E-mail"; ++i) sc.press(GUI_KEY_RIGHT);
    sc.press(GUI_KEY_ENTER);  // the setup, on Ok: up to the sender
    sc.press({GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_UP, GUI_KEY_ENTER, GUI_KEY_CLEAR});
    enter(c.sender);
    sc.press({GUI_KEY_DOWN, GUI_KEY_ENTER, GUI_KEY_CLEAR});
    enter(c.server);
    sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
    sc.press(GUI_KEY_ENTER);  // the focus stays on Send
    EXPECT_TRUE(status(c.status)) << c.server;
    EXPECT_EQ(open_connections(), std::string(c.status) == "Sending message...") << c.server;
  }
}

// Erase takes the old status with the message: it told of what is gone.
TEST_F(MailWindow, EraseClearsTheStatus) {
  open();
  setup("ann@example.org", "");
  compose("bob@example.net", "", "x", {"y"});
  send();
  ASSERT_TRUE(status("No mail server set"));
  sc.press({GUI_KEY_RIGHT, GUI_KEY_ENTER});  // Erase
  sc.press({GUI_KEY_LEFT, GUI_KEY_ENTER});   // Yes
  EXPECT_TRUE(status(""));
  // New mail with nothing to lose takes it as well.
  mail_set_status("No mail server set");
  for (int i = 0; i < 8 && gui_windows->focused->text != std::string("New mail"); ++i) sc.press(GUI_KEY_UP);
  ASSERT_EQ(gui_windows->focused->text, std::string("New mail"));
  sc.press(GUI_KEY_ENTER);
  EXPECT_EQ(gui_dialog, nullptr);
  EXPECT_TRUE(status(""));
}

// Every refused recipient is named: the status names the first and counts
// the others, the list of refusals ("Refusals" in the E-mail menu) gives
// each with the server's own text.
TEST_F(MailWindow, EveryRefusedRecipientIsNamedWithTheServersText) {
  open();
  setup("ann@example.org", "10.0.0.1");
  compose("bob@example.net; x@else.org, Yves <y@far.org>", "", "x", {"y"});
  send();
  ASSERT_TRUE(peer.accept(NET_MSS).sent);
  peer.send_text("220 mx ESMTP\r\n");
  peer.send_text("250 mx\r\n");
  EXPECT_EQ(peer.send_text("250 ok\r\n").text(), "RCPT TO:<bob@example.net>\r\n");
  EXPECT_EQ(peer.send_text("250 ok\r\n").text(), "RCPT TO:<x@else.org>\r\n");
  EXPECT_EQ(peer.send_text("550 5.7.1 relaying denied\r\n").text(), "RCPT TO:<y@far.org>\r\n");
  EXPECT_EQ(peer.send_text("551 user not local; try elsewhere\r\n").text(), "DATA\r\n");
  std::string data = peer.send_text("354 go\r\n").text();
  for (int i = 0; i < 10 && data.find("\r\n.\r\n") == std::string::npos; ++i) data += peer.send(PEER_ACK).text();
  peer.send_text("250 queued\r\n");
  sc.settle();
  EXPECT_TRUE(status("Not sent to x@else.org +1 more (550)"));

  sc.press(GUI_KEY_F1);
  for (int i = 0; i < 4 && std::string(gui_menus.open->title) != "E-mail"; ++i) sc.press(GUI_KEY_RIGHT);
  sc.press({GUI_KEY_DOWN, GUI_KEY_DOWN, GUI_KEY_ENTER});
  ASSERT_EQ(gui_windows, &mail_refusals_window);
  EXPECT_TRUE(sc.shows(2, 2, "x@else.org "));
  EXPECT_TRUE(sc.shows(2, 3, "  550 5.7.1 relaying denied "));
  EXPECT_TRUE(sc.shows(2, 4, "y@far.org "));
  EXPECT_TRUE(sc.shows(2, 5, "  551 user not local; try elsewhere "));
  EXPECT_EQ(sc.screen().find("bob@example.net"), std::string::npos);
  sc.press(GUI_KEY_ENTER);  // closed
  EXPECT_EQ(gui_windows, &mail_window);
}

}  // namespace
