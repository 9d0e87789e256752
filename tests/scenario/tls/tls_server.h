// BearSSL's server engine in memory, records exchanged as bytes, for the
// tests of the secure connection and of the programs over it; and the trust
// anchor of the test CA that signs its certificates (tls_certs.h).
#pragma once
#include <bearssl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scenario/tls/tls_certs.h"

// 1 June 2027, inside the test certificates' validity.
constexpr std::int64_t kTlsSecondsPerDay = 86400;
constexpr std::int64_t kTls2027 = 20970LL * kTlsSecondsPerDay;

// The trust anchor of the test CA, its name and key kept here.
struct TestAnchor {
  br_x509_decoder_context decoder;
  std::vector<unsigned char> dn;
  br_x509_trust_anchor anchor;
};

inline void tls_test_take_dn(void* ctx, const void* buf, std::size_t len) {
  auto* dn = static_cast<std::vector<unsigned char>*>(ctx);
  dn->insert(dn->end(), static_cast<const unsigned char*>(buf), static_cast<const unsigned char*>(buf) + len);
}

inline TestAnchor& test_ca() {
  static TestAnchor ca = [] {
    TestAnchor a{};
    br_x509_decoder_init(&a.decoder, tls_test_take_dn, &a.dn);
    br_x509_decoder_push(&a.decoder, kTls_ca, sizeof kTls_ca);
    a.anchor.flags = BR_X509_TA_CA;
    a.anchor.pkey = *br_x509_decoder_get_pkey(&a.decoder);
    return a;
  }();
  ca.anchor.dn = {ca.dn.data(), ca.dn.size()};
  return ca;
}

// BearSSL's server with one certificate. It keeps its sessions, so that a
// second connection can resume one.
class TlsServer {
 public:
  using Bytes = std::vector<std::uint8_t>;
  enum class Key { Ec, Rsa };
  // `with_ca`: the CA's certificate follows the server's in the chain.
  TlsServer(const unsigned char* cert, std::size_t cert_len, Key key, bool with_ca = false) {
    chain_[0].data = const_cast<unsigned char*>(cert);
    chain_[0].data_len = cert_len;
    chain_[1].data = const_cast<unsigned char*>(kTls_ca);
    chain_[1].data_len = sizeof kTls_ca;
    const std::size_t chain_len = with_ca ? 2 : 1;
    br_skey_decoder_init(&skey_);
    if (key == Key::Ec) {
      br_skey_decoder_push(&skey_, kTls_ec_key, sizeof kTls_ec_key);
      br_ssl_server_init_full_ec(&sc_, chain_, chain_len, BR_KEYTYPE_EC, br_skey_decoder_get_ec(&skey_));
    } else {
      br_skey_decoder_push(&skey_, kTls_rsa_key, sizeof kTls_rsa_key);
      br_ssl_server_init_full_rsa(&sc_, chain_, chain_len, br_skey_decoder_get_rsa(&skey_));
    }
    br_ssl_session_cache_lru_init(&cache_, cache_store_, sizeof cache_store_);
    br_ssl_server_set_cache(&sc_, &cache_.vtable);
    br_ssl_engine_set_buffer(&sc_.eng, buf_, sizeof buf_, 1);
    reset();
  }
  void reset() { br_ssl_server_reset(&sc_); }
  // The request for small records is ignored from the ClientHello on: the
  // engine takes its own largest fragment for smaller than any request, so
  // it neither grants one nor makes its records smaller.
  void ignore_small_records() { sc_.eng.log_max_frag_len = 8; }
  br_ssl_engine_context* eng() { return &sc_.eng; }

  // Records in. The engine takes no more while it holds plaintext not read:
  // that is read here then, and kept for app().
  void take(const Bytes& bytes) {
    std::size_t at = 0;
    for (int i = 0; i < 100 && at < bytes.size(); ++i) {
      std::size_t room = 0;
      unsigned char* in = br_ssl_engine_recvrec_buf(eng(), &room);
      if (in == nullptr) {
        const std::string read = unread();
        if (read.empty()) break;
        read_ += read;
        continue;
      }
      const std::size_t n = std::min(room, bytes.size() - at);
      std::memcpy(in, bytes.data() + at, n);
      br_ssl_engine_recvrec_ack(eng(), n);
      at += n;
    }
  }
  Bytes out() {
    Bytes all = written_;
    written_.clear();
    for (int i = 0; i < 100; ++i) {
      std::size_t len = 0;
      unsigned char* rec = br_ssl_engine_sendrec_buf(eng(), &len);
      if (rec == nullptr) break;
      all.insert(all.end(), rec, rec + len);
      br_ssl_engine_sendrec_ack(eng(), len);
    }
    return all;
  }
  std::string app() {
    std::string text = read_ + unread();
    read_.clear();
    return text;
  }
  void write(const std::string& text) {
    std::size_t at = 0;
    for (int i = 0; i < 100 && at < text.size(); ++i) {
      std::size_t room = 0;
      unsigned char* buf = br_ssl_engine_sendapp_buf(eng(), &room);
      if (buf == nullptr) {
        // The records made so far wait here for the next out(): more than a
        // buffer's worth is written.
        const Bytes made = out();
        if (made.empty()) break;
        written_.insert(written_.end(), made.begin(), made.end());
        continue;
      }
      const std::size_t n = std::min(room, text.size() - at);
      std::memcpy(buf, text.data() + at, n);
      br_ssl_engine_sendapp_ack(eng(), n);
      at += n;
    }
    br_ssl_engine_flush(eng(), 0);
  }
  void close() { br_ssl_engine_close(eng()); }
  // The handshake is over on the server's side.
  bool ready() { return (br_ssl_engine_current_state(eng()) & BR_SSL_SENDAPP) != 0; }

 private:
  std::string unread() {
    std::string text;
    std::size_t len = 0;
    for (unsigned char* buf; (buf = br_ssl_engine_recvapp_buf(eng(), &len)) != nullptr;) {
      text.append(reinterpret_cast<char*>(buf), len);
      br_ssl_engine_recvapp_ack(eng(), len);
    }
    return text;
  }

  std::string read_;  // plaintext read while records were taken
  br_ssl_server_context sc_{};
  br_x509_certificate chain_[2]{};
  Bytes written_;  // records made by a write larger than the buffer
  br_skey_decoder_context skey_{};
  br_ssl_session_cache_lru cache_{};
  unsigned char cache_store_[2048]{};
  unsigned char buf_[BR_SSL_BUFSIZE_BIDI]{};
};
