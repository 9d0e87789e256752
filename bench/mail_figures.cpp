// Figures of the mail reader that need no network: the bytes a POP3 login and
// the listing of the newest six messages take each way against a mailbox of
// 23 messages with the headers a real delivery leaves, and their time at 9600
// baud (ten bits a byte, the payload alone: no TLS, TCP/IP or SLIP framing);
// the bytes RETR brings for a 50 KB message beside the message's own; and the
// time the reply reader and the body decoder take per byte on this machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "apps/email/pop3.h"

namespace {

constexpr double LINE_BYTES_PER_SECOND = 9600.0 / 10.0;
constexpr int MAILBOX = 23;

std::string header(int n) {
  return "Return-Path: <sender" + std::to_string(n) + "@example.org>\r\n"
         "Delivered-To: ann@example.net\r\n"
         "Received: from mx.example.org (mx.example.org [192.0.2.25])\r\n\tby mail.example.net (Postfix) with ESMTPS id 4F"
         "1B2C3D4E\r\n\tfor <ann@example.net>; Mon, 4 Jan 2027 09:12:3" + std::to_string(n % 10) + " +0000 (UTC)\r\n"
         "From: =?utf-8?Q?J=C3=BCrgen_M=C3=BCller?= <sender" + std::to_string(n) + "@example.org>\r\n"
         "To: Ann <ann@example.net>\r\n"
         "Subject: =?utf-8?B?UsOpc3Vtw6kgZGVyIFNpdHp1bmc=?= " + std::to_string(n) + "\r\n"
         "Date: Mon, 4 Jan 2027 09:12:30 +0000\r\n"
         "Message-ID: <20270104091230." + std::to_string(n) + ".abcdef@example.org>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
}

std::string base64_lines(std::size_t bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes / 3; ++i) {
    for (int k = 0; k < 4; ++k) out += alphabet[(i * 7 + k * 13) % 64];
    if (i % 19 == 18) out += "\r\n";
  }
  return out + "\r\n";
}

struct Wire {
  std::size_t sent = 0;
  std::size_t received = 0;
};

bool always_secure(void*) { return true; }
void no_text(void*, const char*, std::uint8_t) {}

Pop3Dialogue dialogue;

// Runs a dialogue against a server that answers each command by `answer`.
template <typename Answer>
Wire exchange(Pop3Job job, std::uint32_t message, Answer answer) {
  const Pop3Setup setup{"ann@example.net", "correct horse", always_secure, nullptr, MimeBodySink{no_text, nullptr, nullptr}};
  pop3_begin(&dialogue, &setup, job, message);
  Wire wire;
  std::string reply = "+OK Dovecot (Debian) ready.\r\n";
  for (int guard = 0; guard < 100; ++guard) {
    wire.received += reply.size();
    for (std::size_t at = 0; at < reply.size(); at += 1460) {
      const std::size_t n = std::min<std::size_t>(1460, reply.size() - at);
      pop3_receive(&dialogue, reinterpret_cast<const std::uint8_t*>(reply.data() + at), static_cast<std::uint16_t>(n));
    }
    const char* text = nullptr;
    const std::uint8_t n = pop3_command(&dialogue, &text);
    if (n == 0) break;
    wire.sent += n;
    const std::string command(text, n);
    pop3_sent(&dialogue);
    reply = answer(command);
  }
  return wire;
}

std::string answer_list(const std::string& command) {
  if (command.rfind("STAT", 0) == 0) return "+OK " + std::to_string(MAILBOX) + " 98304\r\n";
  if (command.rfind("TOP ", 0) == 0) return "+OK\r\n" + header(std::stoi(command.substr(4))) + ".\r\n";
  if (command.rfind("USER", 0) == 0 || command.rfind("QUIT", 0) == 0) return "+OK\r\n";
  return "+OK Logged in.\r\n";
}

double nanoseconds_per_byte(const std::string& bytes, int rounds, void (*feed)(const std::string&)) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) feed(bytes);
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / (static_cast<double>(bytes.size()) * rounds);
}

MimeBody body;
void feed_body(const std::string& bytes) {
  mime_body_start(&body, MimeBodySink{no_text, nullptr, nullptr});
  for (char c : bytes) mime_body_byte(&body, static_cast<std::uint8_t>(c));
  mime_body_end(&body);
}
void feed_reply(const std::string& bytes) {
  Pop3Reply reply;
  pop3_reply_expect(&reply, true);
  for (char c : bytes) pop3_reply_byte(&reply, static_cast<std::uint8_t>(c));
}

}  // namespace

int main() {
  const Wire list = exchange(POP3_JOB_LIST, 0, answer_list);
  std::printf("login and list six of %d: %zu bytes sent, %zu received, %.1f s at 9600 baud (payload)\n", MAILBOX,
              list.sent, list.received, static_cast<double>(list.sent + list.received) / LINE_BYTES_PER_SECOND);
  std::printf("status: %s; newest: \"%s\" from \"%s\"\n", pop3_status(&dialogue), dialogue.list[0].subject,
              dialogue.list[0].from);

  const std::string big = header(1).substr(0, header(1).rfind("Content-Type")) +
                          "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                          "See the attachment.\r\n--b\r\nContent-Type: application/pdf; name=report.pdf\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(36000) + "--b--\r\n";
  const Wire read = exchange(POP3_JOB_READ, 1, [&](const std::string& command) -> std::string {
    if (command.rfind("RETR", 0) == 0) return "+OK " + std::to_string(big.size()) + " octets\r\n" + big + ".\r\n";
    return "+OK\r\n";
  });
  std::printf("read a %zu-byte message: %zu bytes received (%.3f of its size), %.1f s at 9600 baud (payload); %s\n",
              big.size(), read.received, static_cast<double>(read.received) / static_cast<double>(big.size()),
              static_cast<double>(read.sent + read.received) / LINE_BYTES_PER_SECOND, pop3_status(&dialogue));

  const std::string qp_text = [] {
    std::string m = "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    while (m.size() < 50000) m += "Gr=FC=DFe aus K=F6ln, die Sitzung ist am Montag um 10 Uhr im Raum 2.=\r\n04 =3D gut.\r\n";
    return m;
  }();
  std::printf("body decoder: %.1f ns/byte (base64 attachment), %.1f ns/byte (quoted-printable Latin-1 text)\n",
              nanoseconds_per_byte(big, 50, feed_body), nanoseconds_per_byte(qp_text, 50, feed_body));
  std::printf("reply reader: %.1f ns/byte\n", nanoseconds_per_byte("+OK\r\n" + big + ".\r\n", 50, feed_reply));
  return 0;
}
