// The transfer encodings of a message's content, decoded a byte at a time:
// quoted-printable (soft line breaks joined, a malformed '=' shown as it
// came) and base64 (what is outside its alphabet skipped, a group ended early
// by '=' or by the content's end still giving its whole bytes).
#pragma once
#include <cstdint>

enum MimeEncoding : std::uint8_t { MIME_ENC_PLAIN, MIME_ENC_QP, MIME_ENC_BASE64 };

// The value of a hex digit or of a base64 letter, -1 for any other byte.
constexpr int mime_hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}
constexpr int mime_base64_value(std::uint8_t b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}

struct MimeDecoder {
  MimeEncoding encoding;
  std::uint8_t state;   // quoted-printable's, after an '='
  std::uint32_t bits;   // base64's sextets so far, or quoted-printable's first hex digit
  std::uint8_t held;    // base64's sextets in `bits`, or quoted-printable's blanks after an '='
  void (*put)(void* context, std::uint8_t byte);  // a decoded byte
  void* context;
};

void mime_decoder_start(MimeDecoder* d, MimeEncoding encoding, void (*put)(void* context, std::uint8_t byte),
                        void* context);
void mime_decoder_byte(MimeDecoder* d, std::uint8_t byte);
// The content has ended.
void mime_decoder_end(MimeDecoder* d);
