// The POP3 dialogue as a machine over the reply reader: bytes from the server
// in, one command at a time out, so it runs the same over any connection and
// in a test's memory. A dialogue logs in, does one job and takes its leave:
// the newest six messages' senders and subjects (STAT, then TOP n 0 from the
// newest down), one message read (RETR) through the body reader, or one
// message deleted (DELE; the server deletes it only when QUIT is answered).
// The password goes only over a secure connection: on a plain one the
// dialogue asks for TLS with STLS and waits for its owner's handshake, and
// without it sends neither USER nor PASS.
#pragma once
#include <cstdint>

#include "apps/email/mime_body.h"
#include "apps/email/mime_header.h"
#include "apps/email/pop3_reply.h"

constexpr std::uint8_t POP3_LIST_MAX = 6;         // the messages listed, newest first
constexpr std::uint8_t POP3_CREDENTIAL_MAX = 64;  // of a user name or a password
constexpr std::uint8_t POP3_COMMAND_MAX = 5 + POP3_CREDENTIAL_MAX + 2;  // "PASS ", the word, CR LF
constexpr std::uint8_t POP3_STATUS_MAX = 48;
constexpr std::uint8_t POP3_UID_MAX = 70;  // a message's unique-id (UIDL): 1 to 70 characters

enum Pop3Job : std::uint8_t { POP3_JOB_LIST, POP3_JOB_READ, POP3_JOB_DELETE };

enum Pop3Stage : std::uint8_t {
  POP3_AT_GREETING,
  POP3_AT_STLS,
  POP3_AT_TLS,    // the server agreed to TLS: the owner's handshake runs, the server's bytes wait for it
  POP3_AT_USER,
  POP3_AT_PASS,
  POP3_AT_STAT,
  POP3_AT_TOP,
  POP3_AT_UIDL,
  POP3_AT_RETR,
  POP3_AT_DELE,
  POP3_AT_QUIT,
  POP3_AT_FINISHED,
};

enum Pop3Outcome : std::uint8_t {
  POP3_OUTCOME_PENDING,   // the dialogue goes on
  POP3_OUTCOME_DONE,      // the job was done (a deletion: and the server confirmed it at QUIT)
  POP3_OUTCOME_NO_TLS,    // the connection is not secure: the password was not sent
  POP3_OUTCOME_LOGIN,     // USER or PASS refused
  POP3_OUTCOME_REFUSED,   // a -ERR to the job's command (no such message)
  POP3_OUTCOME_FAILED,    // a reply that is no POP3
  POP3_OUTCOME_CLOSED,    // the connection ended before the job was done
  POP3_OUTCOME_CHANGED,   // the message of that number is not the one listed: nothing was done
};

struct Pop3Setup {
  const char* user;
  const char* password;
  bool (*secure)(void* context);  // the connection is secure now: TLS, its certificate checked
  void* context;
  MimeBodySink body;              // where a message read goes
};

struct Pop3Dialogue {
  Pop3Stage stage;
  Pop3Job job;
  Pop3Outcome outcome;
  Pop3Setup setup;
  Pop3Reply reply;
  char command[POP3_COMMAND_MAX + 1];
  std::uint8_t command_len;       // 0: nothing to send now
  std::uint32_t message;          // the message RETR or DELE names
  std::uint32_t count;            // STAT's
  std::uint32_t size;
  std::uint32_t top;              // the message TOP names
  std::uint8_t listed;            // entries of `list` filled, newest first
  std::uint32_t numbers[POP3_LIST_MAX];
  MimeSummary list[POP3_LIST_MAX];
  // Each listed message's unique-id, empty when the server has none to give:
  // another client may delete messages meanwhile, and the numbers move.
  char uids[POP3_LIST_MAX][POP3_UID_MAX + 1];
  char expected[POP3_UID_MAX + 1];  // the unique-id the message read or deleted must have
  MimeFieldReader fields;         // of the header TOP brings
  bool fields_done;               // its empty line came
  MimeBody body;
  char status[POP3_STATUS_MAX];
};

// Begins a dialogue on a connection just opened, before the greeting.
// `message` is the one to read or delete. False (and nothing begins) for a
// user name or password that is empty, too long, or holds a line break.
bool pop3_begin(Pop3Dialogue* d, const Pop3Setup* setup, Pop3Job job, std::uint32_t message);
// The message to read or delete must have this unique-id, as listed: the
// dialogue asks UIDL first and does nothing to another message. Empty: no
// check (the server gave none at the listing).
void pop3_expect_uid(Pop3Dialogue* d, const char* uid);
// Bytes from the server, as they came.
void pop3_receive(Pop3Dialogue* d, const std::uint8_t* bytes, std::uint16_t length);
// The owner's handshake after STLS has ended (well or not: the dialogue asks setup.secure).
void pop3_secured(Pop3Dialogue* d);
// The connection has ended.
void pop3_closed(Pop3Dialogue* d);
// The command to send now ("USER ann\r\n"), and its length; 0 when none. The
// owner sends it whole and then calls pop3_sent.
std::uint8_t pop3_command(const Pop3Dialogue* d, const char** text);
void pop3_sent(Pop3Dialogue* d);
// Once the outcome is known: what the status line says ("Mailbox has 23
// messages", "Login refused", ...).
const char* pop3_status(Pop3Dialogue* d);
