// The instructions of one TLS handshake on the client's side, as the PC's
// image runs them: the system's own client make-up (tls_profile_init, its
// suites, curves, checker and trust anchors) over BearSSL compiled with the
// image's flags (-m32 -march=i386 -Os), in a 32-bit Linux program, so that
// what callgrind counts is the 386 code of the image. A BearSSL server in the
// same program answers from memory; collection is switched on only while the
// client's engine works (taking the server's records, making its own) and
// off while the server's does, and the counts are dumped once per handshake.
//
// The chains are those a server of the public web sends: its certificate
// and the intermediate CA's that signed it, under a root that is one of the
// client's anchors, all ECDSA P-256 or all RSA-2048. Each is shaken hands
// with in full, then once more resuming the session of the first.
//
// Usage (under callgrind, bench/handshake_figures.sh makes the files):
//   bench_handshake_instructions EC-DIR RSA-DIR
// where each directory holds root.der, inter.der, leaf.der (certificates)
// and leaf.key.der (the server's key) for the name bench.test.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else  // without valgrind's header the program runs, but nothing is counted
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <bearssl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/tls/tls_anchors.h"
#include "net/tls/tls_profile.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr const char* BENCH_HOST = "bench.test";
constexpr int BENCH_STEPS = 200;  // engine steps a handshake takes at most (a few tens are used)
// Days from 1 January of the year 0 to 1 January 1970, as BearSSL counts them.
constexpr std::uint32_t BENCH_UNIX_EPOCH_DAYS = 719528;

bool read_file(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out->empty();
}

// A chain's files, and the root's name and key as a trust anchor.
struct Chain {
  Bytes root, inter, leaf, key;
  Bytes root_dn;
  br_x509_decoder_context root_decoder;
  br_x509_trust_anchor anchor;
  br_x509_certificate sent[2];
  br_skey_decoder_context skey;
};

void take_dn(void* ctx, const void* buf, std::size_t len) {
  auto* dn = static_cast<Bytes*>(ctx);
  dn->insert(dn->end(), static_cast<const unsigned char*>(buf), static_cast<const unsigned char*>(buf) + len);
}

bool load_chain(const std::string& dir, Chain* c) {
  if (!read_file(dir + "/root.der", &c->root) || !read_file(dir + "/inter.der", &c->inter) ||
      !read_file(dir + "/leaf.der", &c->leaf) || !read_file(dir + "/leaf.key.der", &c->key)) {
    std::fprintf(stderr, "bench_handshake_instructions: %s lacks root.der, inter.der, leaf.der or leaf.key.der\n",
                 dir.c_str());
    return false;
  }
  br_x509_decoder_init(&c->root_decoder, take_dn, &c->root_dn);
  br_x509_decoder_push(&c->root_decoder, c->root.data(), c->root.size());
  const br_x509_pkey* pkey = br_x509_decoder_get_pkey(&c->root_decoder);
  if (pkey == nullptr) {
    std::fprintf(stderr, "bench_handshake_instructions: %s/root.der does not decode\n", dir.c_str());
    return false;
  }
  c->anchor = br_x509_trust_anchor{{c->root_dn.data(), c->root_dn.size()}, BR_X509_TA_CA, *pkey};
  c->sent[0] = br_x509_certificate{c->leaf.data(), c->leaf.size()};
  c->sent[1] = br_x509_certificate{c->inter.data(), c->inter.size()};
  br_skey_decoder_init(&c->skey);
  br_skey_decoder_push(&c->skey, c->key.data(), c->key.size());
  if (br_skey_decoder_key_type(&c->skey) == 0) {
    std::fprintf(stderr, "bench_handshake_instructions: %s/leaf.key.der does not decode\n", dir.c_str());
    return false;
  }
  return true;
}

// The server, with a session cache so that a second handshake can resume.
struct Server {
  br_ssl_server_context sc;
  br_ssl_session_cache_lru cache;
  unsigned char cache_store[4096];
  unsigned char buf[BR_SSL_BUFSIZE_BIDI];
};

// The client as the system sets it up, with its one buffer for a full record.
struct Client {
  br_ssl_client_context cc;
  TlsChecker checker;
  unsigned char buf[BR_SSL_BUFSIZE_MONO];
};

Server server;
Client client;

void server_init(Chain* c) {
  std::memset(&server, 0, sizeof server);
  if (br_skey_decoder_key_type(&c->skey) == BR_KEYTYPE_EC) {
    br_ssl_server_init_full_ec(&server.sc, c->sent, 2, BR_KEYTYPE_EC, br_skey_decoder_get_ec(&c->skey));
  } else {
    br_ssl_server_init_full_rsa(&server.sc, c->sent, 2, br_skey_decoder_get_rsa(&c->skey));
  }
  br_ssl_session_cache_lru_init(&server.cache, server.cache_store, sizeof server.cache_store);
  br_ssl_server_set_cache(&server.sc, &server.cache.vtable);
  br_ssl_engine_set_buffer(&server.sc.eng, server.buf, sizeof server.buf, 1);
}

// Records from one engine to the other, whole or in the pieces the taker has room for.
struct Pipe {
  Bytes bytes;
  std::size_t at = 0;
  bool empty() const { return at == bytes.size(); }
};

// One step of an engine: what it has to send goes into `out`, what waits in
// `in` is given to it. True when it did anything.
bool engine_step(br_ssl_engine_context* eng, Pipe* out, Pipe* in) {
  bool moved = false;
  std::size_t len = 0;
  if (unsigned char* rec = br_ssl_engine_sendrec_buf(eng, &len); rec != nullptr) {
    out->bytes.insert(out->bytes.end(), rec, rec + len);
    br_ssl_engine_sendrec_ack(eng, len);
    moved = true;
  }
  if (!in->empty()) {
    if (unsigned char* room = br_ssl_engine_recvrec_buf(eng, &len); room != nullptr) {
      const std::size_t n = std::min(len, in->bytes.size() - in->at);
      std::memcpy(room, in->bytes.data() + in->at, n);
      br_ssl_engine_recvrec_ack(eng, n);
      in->at += n;
      moved = true;
    }
  }
  return moved;
}

bool ready(br_ssl_engine_context* eng) {
  std::size_t len = 0;
  return (br_ssl_engine_current_state(eng) & BR_SSL_SENDAPP) != 0 && br_ssl_engine_sendrec_buf(eng, &len) == nullptr;
}

// One handshake, the client's steps counted; `resume` offers the session of
// the one before. Prints its outcome; false when it failed.
bool handshake(const char* name, bool resume, std::size_t* bytes_up, std::size_t* bytes_down) {
  br_ssl_session_parameters session{};
  if (resume) br_ssl_engine_get_session_parameters(&client.cc.eng, &session);
  unsigned char seed[32];
  for (std::size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i * 7 + 3);
  br_ssl_engine_inject_entropy(&server.sc.eng, seed, sizeof seed);
  if (br_ssl_server_reset(&server.sc) == 0) {
    std::fprintf(stderr, "%s: the server did not start (error %d)\n", name, br_ssl_engine_last_error(&server.sc.eng));
    return false;
  }

  CALLGRIND_TOGGLE_COLLECT;
  if (!resume) {
    const std::time_t now = std::time(nullptr);
    tls_profile_init(&client.cc, &client.checker, static_cast<std::uint32_t>(now / 86400) + BENCH_UNIX_EPOCH_DAYS,
                     static_cast<std::uint32_t>(now % 86400));
    for (unsigned char& b : seed) b ^= 0x5A;
    br_ssl_engine_inject_entropy(&client.cc.eng, seed, sizeof seed);
    br_ssl_engine_set_buffer(&client.cc.eng, client.buf, sizeof client.buf, 0);
  } else {
    br_ssl_engine_set_session_parameters(&client.cc.eng, &session);
  }
  const bool reset = br_ssl_client_reset(&client.cc, BENCH_HOST, resume ? 1 : 0) != 0;
  CALLGRIND_TOGGLE_COLLECT;
  if (!reset) {
    std::fprintf(stderr, "%s: the client did not start (error %d)\n", name, br_ssl_engine_last_error(&client.cc.eng));
    return false;
  }

  Pipe up, down;
  int steps = 0;
  for (; steps < BENCH_STEPS; ++steps) {
    CALLGRIND_TOGGLE_COLLECT;
    const bool client_moved = engine_step(&client.cc.eng, &up, &down);
    CALLGRIND_TOGGLE_COLLECT;
    const bool server_moved = engine_step(&server.sc.eng, &down, &up);
    if (ready(&client.cc.eng) && ready(&server.sc.eng) && up.empty() && down.empty()) break;
    if (!client_moved && !server_moved) break;
  }
  CALLGRIND_DUMP_STATS_AT(name);
  const int error = br_ssl_engine_last_error(&client.cc.eng);
  if (error != 0 || !ready(&client.cc.eng) || !ready(&server.sc.eng)) {
    std::fprintf(stderr, "%s: the handshake did not complete (client error %d, server error %d, %d steps)\n", name,
                 error, br_ssl_engine_last_error(&server.sc.eng), steps);
    return false;
  }
  br_ssl_session_parameters now{};
  br_ssl_engine_get_session_parameters(&client.cc.eng, &now);
  const bool resumed = resume && std::memcmp(now.master_secret, session.master_secret, sizeof now.master_secret) == 0;
  if (resume && !resumed) {
    std::fprintf(stderr, "%s: the server did not resume the session\n", name);
    return false;
  }
  *bytes_up = up.bytes.size();
  *bytes_down = down.bytes.size();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_handshake_instructions EC-DIR RSA-DIR   (under callgrind)\n");
    return 2;
  }
  static Chain ec, rsa;
  if (!load_chain(argv[1], &ec) || !load_chain(argv[2], &rsa)) return 1;
  if (tls_anchor_add(ec.anchor) != 0 || tls_anchor_add(rsa.anchor) != 0) return 1;
  std::printf("%u trust anchors (the image's %u and the benchmark's two roots)\n", tls_anchor_count(),
              static_cast<unsigned>(tls_anchors_built));
  struct Run {
    const char* name;
    Chain* chain;
    bool resume;
  };
  const Run runs[] = {
      {"ecdsa-p256-full", &ec, false},
      {"ecdsa-p256-resumed", &ec, true},
      {"rsa-2048-full", &rsa, false},
      {"rsa-2048-resumed", &rsa, true},
  };
  for (const Run& run : runs) {
    if (!run.resume) server_init(run.chain);
    std::size_t up = 0, down = 0;
    if (!handshake(run.name, run.resume, &up, &down)) return 1;
    const std::uint16_t suite = client.cc.eng.session.cipher_suite;
    // BearSSL's curve numbers are TLS's: 23 is P-256, 29 is X25519.
    const int curve = br_ssl_engine_get_ecdhe_curve(&client.cc.eng);
    const char* exchange = run.resume ? "none (resumed)" : curve == 29 ? "X25519" : curve == 23 ? "P-256" : "other";
    std::printf("%s: %zu bytes from the client, %zu from the server, suite 0x%04x, key exchange %s\n", run.name, up,
                down, suite, exchange);
  }
  return 0;
}
