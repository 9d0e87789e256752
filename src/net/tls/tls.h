// The secure connection: TLS 1.2 over one TCP record, with BearSSL's engine.
// One runs at a time, its state static (the client context, the certificate
// checker and one buffer for a full record). The layer owns the TCP record
// and gives its program the stack's own owner contract: the program's handler
// is called with net_conn, net_flags, net_appdata and net_len as the stack
// would call it, only with plaintext, and answers the same way (an offer in
// net_appdata/net_send_len, a close or an abort in net_flags). The program
// hears of the connection (NET_F_CONNECTED) only after a good handshake; an
// offer is acknowledged (NET_F_ACKED, net_ack_len) as soon as the engine has
// taken it, since the layer keeps the records it made until TCP has them
// acknowledged (a record cannot be made again).
//
// Plaintext is handed on in pieces of at most NET_MSS bytes. A program that
// holds the TCP record (net_hold) gets no more pieces: the rest waits in the
// engine and the ciphertext behind it here, the peer held back by the closed
// window, until the program releases the record and calls tls_pull. The
// peer's close is told after the last piece.
#pragma once
#include <cstdint>

#include "net/net.h"

// Why a secure connection failed.
constexpr std::uint8_t TLS_FAIL_NONE = 0;
constexpr std::uint8_t TLS_FAIL_NOT_TRUSTED = 1;  // no chain to an anchor (self-signed included)
constexpr std::uint8_t TLS_FAIL_EXPIRED = 2;
constexpr std::uint8_t TLS_FAIL_NOT_YET_VALID = 3;
constexpr std::uint8_t TLS_FAIL_NAME = 4;
constexpr std::uint8_t TLS_FAIL_NEWER_TLS = 5;  // the server speaks only a later version
constexpr std::uint8_t TLS_FAIL_ALERT = 6;      // the server's fatal alert in the handshake
constexpr std::uint8_t TLS_FAIL_HANDSHAKE = 7;  // anything else the handshake refused
constexpr std::uint8_t TLS_FAIL_BROKEN = 8;     // a bad record, or one that failed its check
constexpr std::uint8_t TLS_FAIL_NO_RANDOM = 9;  // the machine has not gathered enough entropy yet
// The server ignored the request for small records: a new connection to it
// (tls_open again) takes its records whole.
constexpr std::uint8_t TLS_FAIL_RECORDS = 10;

// Room for a failure's text; every one fits the browser's 36-column status line.
constexpr std::uint8_t TLS_TEXT_SIZE = 48;

// Takes `conn`, just opened by net_connect, for a secure connection to `host`
// (its name is sent and checked against the certificate); the program's
// reports go to `handler` with `state`. A connection to the host of the last
// good handshake resumes that session. False (and the record untouched) when
// no secure connection can be made now: see tls_failure.
bool tls_open(NetConn* conn, const char* host, NetHandler handler, void* state);
// The same for `conn` already established and talking in the clear, called
// by its owner from within the stack's report on it (the server has agreed to
// STARTTLS or STLS): the ClientHello is the report's answer (net_appdata,
// net_send_len), sent now rather than at a later poll. Nothing of the
// owner's may be in flight (the server's agreement acknowledged its request),
// and whatever else the report brought is the owner's to drop: bytes after
// the agreement came before the handshake and are no part of the secure
// connection. False, and the record untouched, as tls_open; also while
// bytes of the owner's are in flight (then nothing else is touched either).
bool tls_start(NetConn* conn, const char* host, NetHandler handler, void* state);
// Called by the program outside the stack's reports once it has released a
// held record, and never while it still holds it (a record the stack has
// closed keeps no mark of the hold): the plaintext that waits is handed to it
// now, then the peer's close if it came. A close or an abort the program
// answers with is done at the record's next report.
void tls_pull();
// The secure connection ends without a word (the program has dropped it): its
// record is aborted at its next report.
void tls_forget();
// The layer as the machine starts it: no connection, no session to resume,
// no server remembered for its large records (a fresh start for each test).
void tls_reset();
// A secure connection of another process than the current one is under way:
// a tls_open or tls_start now would take the engine from it, unheard.
bool tls_busy_elsewhere();

// Moves on with every tls_open: a program whose connection was opened at
// another count has lost it to a newer one (its record is aborted), and must
// neither forget nor release anything of the newer one.
std::uint16_t tls_opened();

// Why the last secure connection failed, TLS_FAIL_NONE while it is good.
std::uint8_t tls_failure();
// The server ended with TLS's close_notify, not only TCP's close.
bool tls_closed_cleanly();
// The last handshake resumed an earlier session.
bool tls_resumed();
// The status text of a failure; `alert` is the alert's number for TLS_FAIL_ALERT.
void tls_failure_text(std::uint8_t failure, std::uint8_t alert, char* out, std::uint16_t size);
// The text of the last connection's failure.
void tls_last_failure_text(char* out, std::uint16_t size);

// What BearSSL's error `error` means: a TLS_FAIL_ (never NONE for an error),
// and the alert's number in `*alert` for TLS_FAIL_ALERT. `not_yet_valid`: a
// certificate of the chain starts after the checker's time; `handshake_done`:
// records of application data had started.
std::uint8_t tls_failure_of(int error, bool not_yet_valid, bool handshake_done, std::uint8_t* alert);
