// Quoted-printable and base64, a byte at a time.
#include "apps/email/mime_decode.h"

namespace {

constexpr std::uint8_t MIME_LF = 0x0A;
constexpr std::uint8_t MIME_CR = 0x0D;

// States of quoted-printable.
constexpr std::uint8_t MIME_QP_TEXT = 0;
constexpr std::uint8_t MIME_QP_EQUALS = 1;  // after '='
constexpr std::uint8_t MIME_QP_HEX = 2;     // after '=' and a hex digit, kept in `bits`
constexpr std::uint8_t MIME_QP_SOFT = 3;    // after '=' and white space or CR: a soft line break

bool mime_is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }

void mime_qp_byte(MimeDecoder* d, std::uint8_t byte) {
  switch (d->state) {
    case MIME_QP_TEXT:
      if (byte == '=')
        d->state = MIME_QP_EQUALS;
      else
        d->put(d->context, byte);
      return;
    case MIME_QP_EQUALS:
      if (mime_hex_value(byte) >= 0) {
        d->bits = byte;
        d->state = MIME_QP_HEX;
      } else if (byte == MIME_LF) {
        d->state = MIME_QP_TEXT;  // "=" at a line's end joins it to the next
      } else if (mime_is_blank(byte) || byte == MIME_CR) {
        d->state = MIME_QP_SOFT;
        d->held = byte == MIME_CR ? 0 : 1;  // the blanks, if text follows after all
      } else {
        // A lone '=' is shown as it came.
        d->state = MIME_QP_TEXT;
        d->put(d->context, '=');
        mime_qp_byte(d, byte);
      }
      return;
    case MIME_QP_HEX:
      d->state = MIME_QP_TEXT;
      if (mime_hex_value(byte) >= 0) {
        d->put(d->context, static_cast<std::uint8_t>(mime_hex_value(static_cast<std::uint8_t>(d->bits)) * 16 +
                                                     mime_hex_value(byte)));
      } else {
        d->put(d->context, '=');
        d->put(d->context, static_cast<std::uint8_t>(d->bits));
        mime_qp_byte(d, byte);
      }
      return;
    case MIME_QP_SOFT:
      if (byte == MIME_LF) {
        d->state = MIME_QP_TEXT;
      } else if (mime_is_blank(byte)) {
        if (d->held < 0xFF) ++d->held;
      } else if (byte != MIME_CR) {
        // White space after '=' and more text: the '=' and the blanks were text.
        d->state = MIME_QP_TEXT;
        d->put(d->context, '=');
        for (std::uint8_t i = 0; i < d->held; ++i) d->put(d->context, ' ');
        d->held = 0;
        mime_qp_byte(d, byte);
      }
      return;
  }
}

// '=' ends a group early, and a new group may follow, as concatenated parts have it.
void mime_base64_byte(MimeDecoder* d, std::uint8_t byte) {
  if (byte == '=') {
    if (d->held >= 2) d->put(d->context, static_cast<std::uint8_t>(d->bits >> (d->held * 6 - 8)));
    if (d->held == 3) d->put(d->context, static_cast<std::uint8_t>(d->bits >> 2));
    d->held = 0;
    d->bits = 0;
    return;
  }
  const int v = mime_base64_value(byte);
  if (v < 0) return;  // line ends, spaces
  d->bits = (d->bits << 6) | static_cast<std::uint32_t>(v);
  if (++d->held < 4) return;
  d->put(d->context, static_cast<std::uint8_t>(d->bits >> 16));
  d->put(d->context, static_cast<std::uint8_t>(d->bits >> 8));
  d->put(d->context, static_cast<std::uint8_t>(d->bits));
  d->held = 0;
  d->bits = 0;
}

}  // namespace

void mime_decoder_start(MimeDecoder* d, MimeEncoding encoding, void (*put)(void* context, std::uint8_t byte),
                        void* context) {
  d->encoding = encoding;
  d->state = MIME_QP_TEXT;
  d->bits = 0;
  d->held = 0;
  d->put = put;
  d->context = context;
}

void mime_decoder_byte(MimeDecoder* d, std::uint8_t byte) {
  switch (d->encoding) {
    case MIME_ENC_PLAIN:
      d->put(d->context, byte);
      return;
    case MIME_ENC_QP:
      mime_qp_byte(d, byte);
      return;
    case MIME_ENC_BASE64:
      mime_base64_byte(d, byte);
      return;
  }
}

void mime_decoder_end(MimeDecoder* d) {
  // Base64 that ends without its padding still gives its whole bytes.
  if (d->encoding == MIME_ENC_BASE64 && d->held >= 2) mime_base64_byte(d, '=');
  d->held = 0;
  d->bits = 0;
  d->state = MIME_QP_TEXT;
}
