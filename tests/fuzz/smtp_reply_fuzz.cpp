// Feeds arbitrary bytes to the SMTP client as the server's side of a dialogue,
// cut into segments wherever the input says: the greeting, the EHLO reply and
// its extensions, every other reply. The client must never offer more
// than one segment of its own items, never read past what was received, and
// once the dialogue has ended (with one status) change nothing more. On the
// submission port, with a login set, nothing of the login may go in the
// clear, whatever the server says.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/email/mail_parts.h"
#include "net/tls/tls.h"
#include "net/net.h"
#include "pc/board.h"

namespace {

constexpr std::uint16_t FUZZ_MSS = 64;

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

void fuzz_fill(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// "ann" and "hunter2": AUTH PLAIN's line, and the two lines of LOGIN.
constexpr const char* FUZZ_LOGIN_FORMS[] = {"AUTH", "AGFubgBodW50ZXIy", "YW5u", "aHVudGVyMg", "hunter2"};

bool fuzz_holds(const std::uint8_t* bytes, std::uint16_t length, const char* text) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i + n <= length; ++i)
    if (std::memcmp(bytes + i, text, n) == 0) return true;
  return false;
}

// One report: the segment's bytes copied into the packet buffer as received.
// What the client offers in the clear holds nothing of the login.
void fuzz_report(NetConn* conn, std::uint8_t flags, const std::uint8_t* bytes, std::uint16_t length) {
  net_conn = conn;
  std::memcpy(net_buf + NET_APPDATA_OFFSET, bytes, length);
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  net_len = length;
  net_flags = flags;
  net_send_len = 0;
  const bool clear = conn->owner_handler == &smtp_net_handler;
  conn->owner_handler(conn->owner_state);  // the TLS layer's once STARTTLS is agreed to
  if (!clear || (net_flags & (NET_F_CLOSE | NET_F_ABORT)) != 0) return;
  fuzz_check(net_send_len <= FUZZ_MSS);
  for (const char* form : FUZZ_LOGIN_FORMS) fuzz_check(!fuzz_holds(net_appdata, net_send_len, form));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started;
  if (!started) {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    started = true;
  }
  if (size == 0) return 0;
  // The first byte's top bit: the submission port with a login, not port 25.
  const bool submission = (data[0] & 0x80) != 0;
  tls_forget();
  net_init();
  smtp_state = SmtpState{};
  mail_status.text = nullptr;
  fuzz_fill(mail_sender, sizeof mail_sender, "Ann <ann@example.org>");
  fuzz_fill(mail_to, sizeof mail_to, "bob@example.net, carl@example.com");
  SmtpEnvelope envelope{};
  // Characters beyond ASCII and a line of dots: the body goes in eight bits
  // or as quoted-printable, as the server's EHLO reply decides.
  std::memset(mail_body, 'x', MAIL_TEXT_COLUMNS);
  std::memset(mail_body + MAIL_TEXT_COLUMNS, '\xC4', MAIL_TEXT_COLUMNS);
  std::memset(mail_body + 2 * MAIL_TEXT_COLUMNS, '.', MAIL_TEXT_COLUMNS);
  mail_body_len = 3 * MAIL_TEXT_COLUMNS;
  fuzz_check(mail_envelope_build() == nullptr);
  mail_message_build();
  smtp_configure("[10.0.0.2]");
  const std::uint8_t server[4] = {10, 0, 0, 1};
  envelope = mail_envelope();
  envelope.host = "mx.example.org";
  envelope.user = "ann";
  envelope.password = "hunter2";
  fuzz_check(smtp_send(server, submission ? SMTP_SUBMISSION_PORT : SMTP_PORT, envelope) == 1);
  NetConn* conn = smtp_state.conn;
  conn->mss = FUZZ_MSS;
  conn->tcp_state = NET_ESTABLISHED;
  conn->unacked = 0;  // the SYN's

  // The first byte of every segment gives its length (1 to 64) and whether
  // it acknowledges what the client offered; the bytes after it are the data.
  std::size_t at = 0;
  const char* verdict = nullptr;
  while (at < size) {
    const std::uint8_t control = data[at++];
    std::size_t length = static_cast<std::size_t>(control & 0x3F) + 1;
    if (length > size - at) length = size - at;
    const std::uint8_t flags = (control & 0x40) ? NET_F_ACKED : 0;
    net_ack_len = conn->mss;  // an acknowledgement covers the whole of the last offer, which fits a segment
    fuzz_report(conn, static_cast<std::uint8_t>(flags | NET_F_NEWDATA), data + at, static_cast<std::uint16_t>(length));
    at += length;
    if (verdict != nullptr) fuzz_check(mail_status.text == verdict);  // told once, never changed
    if (!smtp_busy() && verdict == nullptr) {
      verdict = mail_status.text;
      fuzz_check(verdict != nullptr);
    }
  }
  return 0;
}
