// A powered-on machine with the e-mail client's buffers filled as a user
// would, and the SMTP client's connection reported to by hand as the stack
// would: each report sets the callback variables and calls the handler.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/email/mail_parts.h"
#include "gui/gui.h"
#include "net/net.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/timer.h"

struct Offer {
  std::uint8_t flags;  // the handler's answer: close, abort or none
  std::string data;    // what it offered to send
};

class MailFixture : public testing::Test {
 public:
  MailFixture() {
    pc_dos_env_clear();
    pc_dos_env_set("TZ", "UTC-01:00");
    pc_dos_set_clock(1798675200 + 13 * 3600 + 5 * 60 + 7, 0);  // Thu 31 Dec 2026 13:05:07
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    net_init();
    clear_fields();
    set(mail_sender, "Ann Example <ann@example.org>");
    set(mail_to, "bob@example.net");
  }
  ~MailFixture() override {
    smtp_state = SmtpState{};
    mail_status.text = nullptr;
    clear_fields();
    pc_dos_env_clear();
    pc_dos_set_clock(0, 0);
  }

  static void clear_fields() {
    std::memset(mail_to, 0, sizeof mail_to);
    std::memset(mail_cc, 0, sizeof mail_cc);
    std::memset(mail_subject, 0, sizeof mail_subject);
    std::memset(mail_sender, 0, sizeof mail_sender);
    for (int r = 0; r < MAIL_TEXT_ROWS; ++r) rows()[r].clear();
    mail_body_len = 0;
  }
  template <std::size_t N>
  static void set(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
  }
  // Row `row` of the first nine, as typed, each ended by a line break.
  static void row(int row, const std::string& text) {
    rows()[row] = text;
    int last = MAIL_TEXT_ROWS;
    while (last > 0 && rows()[last - 1].empty()) --last;
    std::string all;
    for (int r = 0; r < last; ++r) all += rows()[r] + (r + 1 < last ? "\n" : "");
    body(all);
  }
  // The message text as typed, '\n' for a line break.
  static void body(const std::string& text) {
    ASSERT_LE(text.size(), MAIL_BODY_SIZE);
    std::memcpy(mail_body, text.data(), text.size());
    mail_body_len = static_cast<std::uint16_t>(text.size());
  }
  static std::string* rows() {
    static std::string typed[MAIL_TEXT_ROWS];
    return typed;
  }

  // The message as it would go out now.
  static std::string message() {
    EXPECT_EQ(mail_envelope_build(), nullptr);
    mail_message_build();
    return built();
  }
  // The message last built, asked for whole in one piece.
  static std::string built() {
    const SmtpEnvelope& e = mail_envelope();
    EXPECT_EQ(e.message, nullptr);  // written as the segments go
    std::string m(e.message_len, '\0');
    SmtpPiece piece{reinterpret_cast<std::uint8_t*>(m.data()), 0, e.message_len, 0};
    smtp_message_8bit_piece(&piece);
    EXPECT_EQ(piece.length, e.message_len);
    return m;
  }

  // Opens the dialogue's connection and makes it established with `mss`.
  void start(std::uint16_t mss = NET_MSS) {
    ASSERT_EQ(mail_envelope_build(), nullptr);
    mail_message_build();
    smtp_configure("[10.0.0.2]");
    const std::uint8_t server[4] = {10, 0, 0, 1};
    ASSERT_EQ(smtp_send(server, SMTP_PORT, mail_envelope()), 1);
    conn = smtp_state.conn;
    conn->mss = mss;
    conn->tcp_state = NET_ESTABLISHED;
  }

  // One report on `c` (the dialogue's connection by default).
  Offer report(std::uint8_t flags, const std::string& received = "", NetConn* c = nullptr) {
    net_conn = c ? c : conn;
    std::memcpy(net_buf + NET_APPDATA_OFFSET, received.data(), received.size());
    net_appdata = net_buf + NET_APPDATA_OFFSET;
    net_len = static_cast<std::uint16_t>(received.size());
    net_flags = flags;
    net_send_len = 0;
    net_ack_len = acked_len;  // an acknowledgement covers the whole of the last offer
    net_in_flight = in_flight;
    net_offer_from = 0;
    smtp_net_handler(net_conn->owner_state);
    const std::uint8_t answer = net_flags & (NET_F_CLOSE | NET_F_ABORT);
    acked_len = answer ? 0 : net_send_len;
    offer_from = net_offer_from;
    return {answer, std::string(reinterpret_cast<const char*>(net_appdata), answer ? 0 : net_send_len)};
  }
  // The server's reply, acknowledging what was offered; what the client offers next.
  std::string reply(const std::string& text) { return report(NET_F_ACKED | NET_F_NEWDATA, text).data; }
  // Acknowledgements until the client offers nothing more; all it offered meanwhile.
  std::string drain() {
    std::string all;
    for (int i = 0; i < 50; ++i) {
      const Offer o = report(NET_F_ACKED);
      if (o.data.empty()) break;
      all += o.data;
    }
    return all;
  }
  static std::string status() { return mail_status.text ? mail_status.text : ""; }

  NetConn* conn = nullptr;
  std::uint16_t acked_len = 0;   // what the next NET_F_ACKED report acknowledges
  std::uint16_t in_flight = 0;   // the bytes in flight the next report tells of
  std::uint16_t offer_from = 0;  // where the last offer started past the oldest byte in flight
};
