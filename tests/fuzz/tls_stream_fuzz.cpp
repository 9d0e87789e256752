// The bytes between the stack, the TLS engine and the HTTP client: the
// browser opens an https page, and BearSSL's server (the host's library, the
// test CA's certificate) answers with the input as its response, in records
// of the sizes the input chooses, over segments split anywhere, some of its
// bytes changed, with or without its close_notify. The reader presses Down
// when the input says; the stack retransmits and polls when it says. Nothing
// may crash, read or write out of bounds, or leave the browser's records
// unsound; whatever comes, the layer never offers more than it keeps.
// Input: byte 0 the segment sizes' scale and the record size, byte 1 where a
// byte is changed (0: none) and whether close_notify comes, byte 2 the
// events between segments; the rest is the response.
#include <bearssl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "fuzz_browser.h"
#include "gui/gui.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "net/tcp.h"
#include "net/tls/tls_anchors.h"
#include "pc/dos.h"
#include "pc/entropy.h"
#include "scenario/tls/tls_certs.h"

namespace {

std::uint8_t fuzz_entropy_next;
bool fuzz_entropy(std::uint8_t* out, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) out[i] = fuzz_entropy_next++;
  return true;
}

unsigned char fuzz_ca_dn[512];
std::size_t fuzz_ca_dn_len;
void fuzz_take_dn(void*, const void* buf, std::size_t len) {
  if (len > sizeof fuzz_ca_dn - fuzz_ca_dn_len) return;
  std::memcpy(fuzz_ca_dn + fuzz_ca_dn_len, buf, len);
  fuzz_ca_dn_len += len;
}

// The test CA as the one anchor.
void fuzz_trust_test_ca() {
  static br_x509_decoder_context decoder;
  static br_x509_trust_anchor anchor;
  fuzz_ca_dn_len = 0;
  br_x509_decoder_init(&decoder, fuzz_take_dn, nullptr);
  br_x509_decoder_push(&decoder, kTls_ca, sizeof kTls_ca);
  anchor.dn = {fuzz_ca_dn, fuzz_ca_dn_len};
  anchor.flags = BR_X509_TA_CA;
  anchor.pkey = *br_x509_decoder_get_pkey(&decoder);
  tls_anchors_reset();
  tls_anchor_add(anchor);
}

struct FuzzServer {
  br_ssl_server_context sc;
  br_x509_certificate chain;
  br_skey_decoder_context skey;
  unsigned char buf[BR_SSL_BUFSIZE_BIDI];
};
FuzzServer fuzz_server;

std::size_t fuzz_out(std::uint8_t* to, std::size_t room) {
  std::size_t n = 0;
  while (n < room) {
    std::size_t len = 0;
    unsigned char* rec = br_ssl_engine_sendrec_buf(&fuzz_server.sc.eng, &len);
    if (rec == nullptr) break;
    if (len > room - n) len = room - n;
    std::memcpy(to + n, rec, len);
    br_ssl_engine_sendrec_ack(&fuzz_server.sc.eng, len);
    n += len;
  }
  return n;
}

void fuzz_in(const std::uint8_t* from, std::size_t len) {
  while (len > 0) {
    std::size_t room = 0;
    unsigned char* in = br_ssl_engine_recvrec_buf(&fuzz_server.sc.eng, &room);
    if (in == nullptr) return;
    if (room > len) room = len;
    std::memcpy(in, from, room);
    br_ssl_engine_recvrec_ack(&fuzz_server.sc.eng, room);
    from += room;
    len -= room;
  }
}

// One report of the stack on `conn`, as the stack makes it; what the layer
// offers goes to the server.
std::uint16_t in_flight;  // what the layer offered and the server has, not yet acknowledged

void fuzz_report(NetConn* conn, std::uint8_t flags, const std::uint8_t* data, std::uint16_t len) {
  net_conn = conn;
  net_flags = flags;
  if (flags & NET_F_ACKED) {
    net_ack_len = in_flight;
    in_flight = 0;
  }
  if (data != nullptr) std::memcpy(net_buf + NET_APPDATA_OFFSET, data, len);
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  net_len = len;
  net_send_len = 0;
  conn->unacked = in_flight;
  net_tcp_report();
  if ((net_flags & NET_F_ABORT) || (flags & NET_F_CLOSE)) {
    conn->tcp_state = NET_CLOSED;
    in_flight = 0;
    return;
  }
  if (net_send_len > 0 && (in_flight == 0 || (flags & NET_F_REXMIT))) {
    const std::uint16_t n = net_send_len < conn->mss ? net_send_len : conn->mss;
    fuzz_check(net_appdata != nullptr);
    if (in_flight == 0) fuzz_in(net_appdata, n);  // a retransmission repeats what the server has
    in_flight = n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_start_browser();
  if (size < 4 || size > 16384) return 0;
  const std::uint8_t scale = data[0], damage = data[1], events = data[2];
  data += 3;
  size -= 3;

  in_flight = 0;
  pc_entropy_attach(fuzz_entropy);
  pc_dos_set_clock(20970LL * 86400, 0);
  fuzz_trust_test_ca();
  std::memset(net_conns, 0, sizeof net_conns);
  net_init();
  const std::uint8_t own[4] = {10, 0, 0, 2}, server[4] = {10, 0, 0, 1};
  std::memcpy(net_hostaddr, own, 4);
  DnsEntry& e = dns_entries[0];
  e.status = DNS_DONE;
  std::strcpy(e.hostname, "secure.test");
  std::memcpy(e.addr, server, 4);

  FuzzServer& s = fuzz_server;
  s.chain = {const_cast<unsigned char*>(kTls_ec), sizeof kTls_ec};
  br_skey_decoder_init(&s.skey);
  br_skey_decoder_push(&s.skey, kTls_ec_key, sizeof kTls_ec_key);
  br_ssl_server_init_full_ec(&s.sc, &s.chain, 1, BR_KEYTYPE_EC, br_skey_decoder_get_ec(&s.skey));
  br_ssl_engine_set_buffer(&s.sc.eng, s.buf, sizeof s.buf, 1);
  br_ssl_server_reset(&s.sc);

  fuzz_act_as_browser();
  browser_follow_link("https://secure.test/fuzz");
  NetConn* conn = http_client.conn;
  if (conn == nullptr) return 0;
  conn->tcp_state = NET_ESTABLISHED;
  conn->mss = NET_MSS;
  fuzz_report(conn, NET_F_CONNECTED, nullptr, 0);

  std::size_t at = 0;
  std::uint32_t sent = 0;  // bytes of records sent, for the one changed
  bool written = false;
  static std::uint8_t segment[NET_MSS];
  for (int round = 0; round < 4000 && conn->tcp_state == NET_ESTABLISHED && http_client.conn == conn; ++round) {
    // The server's response goes into its engine once its handshake is done,
    // in records of the chosen size.
    if ((br_ssl_engine_current_state(&s.sc.eng) & BR_SSL_SENDAPP) && at < size) {
      std::size_t room = 0;
      unsigned char* app = br_ssl_engine_sendapp_buf(&s.sc.eng, &room);
      std::size_t n = 1 + (scale & 0x0F) * 97u;
      if (n > room) n = room;
      if (n > size - at) n = size - at;
      if (app != nullptr && n > 0) {
        std::memcpy(app, data + at, n);
        br_ssl_engine_sendapp_ack(&s.sc.eng, n);
        br_ssl_engine_flush(&s.sc.eng, 0);
        at += n;
      }
    }
    if (at >= size && !written) {
      written = true;
      if (damage & 0x80) br_ssl_engine_close(&s.sc.eng);
    }
    // The window the browser announced while it holds the reading.
    const bool held = (conn->pending & NET_PENDING_HELD) != 0;
    std::size_t n = 1 + (scale >> 4) * 21u;
    if (n > NET_MSS) n = NET_MSS;
    if (held) n = n < NET_RCV_WINDOW / 4 ? n : NET_RCV_WINDOW / 4;
    n = fuzz_out(segment, n);
    if (n > 0) {
      const std::uint32_t hit = (damage & 0x7F) * 37u;
      if ((damage & 0x7F) != 0 && hit >= sent && hit < sent + n) segment[hit - sent] ^= 0x5A;
      sent += static_cast<std::uint32_t>(n);
      fuzz_report(conn, NET_F_NEWDATA | NET_F_ACKED, segment, static_cast<std::uint16_t>(n));
    } else if (written) {
      fuzz_report(conn, NET_F_CLOSE, nullptr, 0);
      break;
    } else {
      fuzz_report(conn, NET_F_ACKED, nullptr, 0);
    }
    const std::uint8_t event = static_cast<std::uint8_t>(events >> (round % 8));
    if (http_paused() && (event & 1)) browser_event_handler(gui_ev_button, &browser_down_button);
    if (conn->tcp_state == NET_ESTABLISHED && (event & 2)) fuzz_report(conn, NET_F_REXMIT, nullptr, 0);
    if (conn->tcp_state == NET_ESTABLISHED && (event & 4)) fuzz_report(conn, NET_F_POLL, nullptr, 0);
    fuzz_check(http_client.read.len <= HOLD_SIZE);
    if (br_ssl_engine_current_state(&s.sc.eng) == BR_SSL_CLOSED && !written) break;
  }
  for (int i = 0; i < 8 && http_paused(); ++i) browser_event_handler(gui_ev_button, &browser_down_button);
  for (int i = 0; i < 3; ++i) kern_pass();
  fuzz_check_records();
  pc_entropy_attach(nullptr);
  return 0;
}
