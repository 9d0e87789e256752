// The POP3 dialogue. A reply is read a byte at a time; a command goes out
// only when the reply before it is whole, and the reader is told then what
// kind of reply the command has. After any verdict but a lost connection or
// a failed handshake the dialogue takes its leave with QUIT.
#include "apps/email/pop3.h"
#include "kernel/text.h"

namespace {

constexpr std::uint8_t POP3_DIGITS_MAX = 10;

bool pop3_credential_ok(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (std::uint8_t i = 0; i <= POP3_CREDENTIAL_MAX; ++i) {
    if (text[i] == '\0') return true;
    // A line break would end the command early and send the rest as another.
    if (text[i] == '\r' || text[i] == '\n') return false;
  }
  return false;
}

void pop3_put(Pop3Dialogue* d, const char* text) {
  while (*text != '\0' && d->command_len < POP3_COMMAND_MAX) d->command[d->command_len++] = *text++;
}

void pop3_put_number(Pop3Dialogue* d, std::uint32_t value) {
  char digits[POP3_DIGITS_MAX + 1];
  std::uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  char text[POP3_DIGITS_MAX + 1];
  for (std::uint8_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  pop3_put(d, text);
}

// The next command; its reply is read from the next byte on.
void pop3_ask(Pop3Dialogue* d, Pop3Stage stage, const char* verb, const char* word, bool multi_line) {
  d->stage = stage;
  d->command_len = 0;
  pop3_put(d, verb);
  if (word != nullptr) {
    pop3_put(d, " ");
    pop3_put(d, word);
  }
  pop3_put(d, "\r\n");
  d->command[d->command_len] = '\0';
  pop3_reply_expect(&d->reply, multi_line);
}

void pop3_ask_numbered(Pop3Dialogue* d, Pop3Stage stage, const char* verb, std::uint32_t number, bool top) {
  pop3_ask(d, stage, verb, nullptr, top || stage == POP3_AT_RETR);
  d->command_len = static_cast<std::uint8_t>(d->command_len - 2);  // the number goes before the line end
  pop3_put(d, " ");
  pop3_put_number(d, number);
  if (top) pop3_put(d, " 0");  // the header alone
  pop3_put(d, "\r\n");
  d->command[d->command_len] = '\0';
}

// The verdict is known: the dialogue takes its leave.
void pop3_leave(Pop3Dialogue* d, Pop3Outcome outcome) {
  if (d->outcome == POP3_OUTCOME_PENDING) d->outcome = outcome;
  pop3_ask(d, POP3_AT_QUIT, "QUIT", nullptr, false);
}

void pop3_finish(Pop3Dialogue* d, Pop3Outcome outcome) {
  if (d->outcome == POP3_OUTCOME_PENDING) d->outcome = outcome;
  d->stage = POP3_AT_FINISHED;
  d->command_len = 0;
}

// USER goes out only on a secure connection.
void pop3_login(Pop3Dialogue* d) {
  if (d->setup.secure == nullptr || !d->setup.secure(d->setup.context)) {
    pop3_leave(d, POP3_OUTCOME_NO_TLS);
    return;
  }
  pop3_ask(d, POP3_AT_USER, "USER", d->setup.user, false);
}

// The unique-id from a +OK reply to "UIDL n" ("+OK n uid"), empty when the
// reply holds none.
void pop3_uid_parse(const Pop3Reply* reply, char* uid) {
  std::uint8_t at = 0, n = 0;
  while (at < reply->text_len && reply->text[at] >= '0' && reply->text[at] <= '9') ++at;
  if (at > 0 && at < reply->text_len && reply->text[at] == ' ') {
    ++at;
    while (at < reply->text_len && n < POP3_UID_MAX && reply->text[at] > ' ' && reply->text[at] < 0x7F)
      uid[n++] = static_cast<char>(reply->text[at++]);
  }
  uid[n] = '\0';
}

void pop3_job_command(Pop3Dialogue* d) {
  switch (d->job) {
    case POP3_JOB_LIST:
      pop3_ask(d, POP3_AT_STAT, "STAT", nullptr, false);
      return;
    case POP3_JOB_READ:
      pop3_ask_numbered(d, POP3_AT_RETR, "RETR", d->message, false);
      mime_body_start(&d->body, d->setup.body);
      return;
    case POP3_JOB_DELETE:
      pop3_ask_numbered(d, POP3_AT_DELE, "DELE", d->message, false);
      return;
  }
}

// A message is read or deleted only once it is known to be the one listed.
void pop3_job(Pop3Dialogue* d) {
  if (d->job != POP3_JOB_LIST && d->expected[0] != '\0')
    return pop3_ask_numbered(d, POP3_AT_UIDL, "UIDL", d->message, false);
  pop3_job_command(d);
}

void pop3_next_top(Pop3Dialogue* d) {
  mime_field_reset(&d->fields);
  d->fields_done = false;
  mime_summary_reset(&d->list[d->listed]);
  d->numbers[d->listed] = d->top;
  pop3_ask_numbered(d, POP3_AT_TOP, "TOP", d->top, true);
}

// A byte of the header TOP brings.
void pop3_top_byte(Pop3Dialogue* d, std::uint8_t byte) {
  if (d->fields_done) return;  // the body's lines, if a server sends some
  for (;;) {
    const MimeFieldStep step = mime_field_byte(&d->fields, byte);
    if (step == MIME_FIELD_MORE) return;
    if (step == MIME_FIELD_END) {
      d->fields_done = true;
      return;
    }
    mime_summary_field(&d->list[d->listed], &d->fields);
  }
}

void pop3_top_end(Pop3Dialogue* d) {
  if (!d->fields_done && mime_field_finish(&d->fields)) mime_summary_field(&d->list[d->listed], &d->fields);
  pop3_ask_numbered(d, POP3_AT_UIDL, "UIDL", d->top, false);
}

// The listed message's unique-id is known (or the server has none): the next one down.
void pop3_listed(Pop3Dialogue* d) {
  ++d->listed;
  if (d->listed < POP3_LIST_MAX && d->top > 1) {
    --d->top;
    pop3_next_top(d);
  } else {
    pop3_leave(d, POP3_OUTCOME_DONE);
  }
}

// A status line is whole.
void pop3_status_line(Pop3Dialogue* d, Pop3Step step) {
  if (step == POP3_BAD) {
    pop3_leave(d, POP3_OUTCOME_FAILED);
    return;
  }
  const bool ok = step == POP3_OK;
  switch (d->stage) {
    case POP3_AT_GREETING:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_FAILED);
      if (d->setup.secure != nullptr && d->setup.secure(d->setup.context)) return pop3_login(d);
      return pop3_ask(d, POP3_AT_STLS, "STLS", nullptr, false);
    case POP3_AT_STLS:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_NO_TLS);
      d->stage = POP3_AT_TLS;
      d->command_len = 0;
      return;
    case POP3_AT_USER:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_LOGIN);
      return pop3_ask(d, POP3_AT_PASS, "PASS", d->setup.password, false);
    case POP3_AT_PASS:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_LOGIN);
      return pop3_job(d);
    case POP3_AT_STAT:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_REFUSED);
      if (!pop3_stat_parse(&d->reply, &d->count, &d->size)) return pop3_leave(d, POP3_OUTCOME_FAILED);
      if (d->count == 0) return pop3_leave(d, POP3_OUTCOME_DONE);
      d->top = d->count;
      return pop3_next_top(d);
    case POP3_AT_TOP:
    case POP3_AT_RETR:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_REFUSED);
      return;  // the body follows
    case POP3_AT_UIDL:
      if (d->job == POP3_JOB_LIST) {
        d->uids[d->listed][0] = '\0';
        if (ok) pop3_uid_parse(&d->reply, d->uids[d->listed]);
        return pop3_listed(d);
      } else {
        char uid[POP3_UID_MAX + 1] = "";
        if (ok) pop3_uid_parse(&d->reply, uid);
        if (!text_same(uid, d->expected)) return pop3_leave(d, POP3_OUTCOME_CHANGED);
        return pop3_job_command(d);
      }
    case POP3_AT_DELE:
      if (!ok) return pop3_leave(d, POP3_OUTCOME_REFUSED);
      return pop3_ask(d, POP3_AT_QUIT, "QUIT", nullptr, false);  // done only when QUIT is answered
    case POP3_AT_QUIT:
      // A deletion is made when the server answers QUIT, and only then.
      return pop3_finish(d, ok ? POP3_OUTCOME_DONE : POP3_OUTCOME_FAILED);
    case POP3_AT_TLS:
    case POP3_AT_FINISHED:
      return;
  }
}

void pop3_byte(Pop3Dialogue* d, std::uint8_t byte) {
  const Pop3Step step = pop3_reply_byte(&d->reply, byte);
  switch (step) {
    case POP3_MORE:
      return;
    case POP3_DATA:
      for (std::uint8_t i = 0; i < d->reply.data_len; ++i) {
        if (d->stage == POP3_AT_TOP) pop3_top_byte(d, d->reply.data[i]);
        if (d->stage == POP3_AT_RETR) mime_body_byte(&d->body, d->reply.data[i]);
      }
      return;
    case POP3_END:
      if (d->stage == POP3_AT_TOP) return pop3_top_end(d);
      if (d->stage == POP3_AT_RETR) {
        mime_body_end(&d->body);
        return pop3_leave(d, POP3_OUTCOME_DONE);
      }
      return;
    default:
      return pop3_status_line(d, step);
  }
}

void pop3_copy(Pop3Dialogue* d, std::uint8_t* at, const char* text) {
  while (*text != '\0' && *at < POP3_STATUS_MAX - 1) d->status[(*at)++] = *text++;
}

}  // namespace

bool pop3_begin(Pop3Dialogue* d, const Pop3Setup* setup, Pop3Job job, std::uint32_t message) {
  if (!pop3_credential_ok(setup->user) || !pop3_credential_ok(setup->password)) return false;
  d->stage = POP3_AT_GREETING;
  d->job = job;
  d->outcome = POP3_OUTCOME_PENDING;
  d->setup = *setup;
  d->command_len = 0;
  d->message = message;
  d->count = 0;
  d->size = 0;
  d->top = 0;
  d->listed = 0;
  d->fields_done = false;
  d->status[0] = '\0';
  d->expected[0] = '\0';
  pop3_reply_expect(&d->reply, false);
  return true;
}

void pop3_expect_uid(Pop3Dialogue* d, const char* uid) { text_copy(d->expected, uid != nullptr ? uid : "", POP3_UID_MAX + 1); }

void pop3_receive(Pop3Dialogue* d, const std::uint8_t* bytes, std::uint16_t length) {
  for (std::uint16_t i = 0; i < length; ++i) {
    // Bytes after the reply to STLS came before the handshake, in the clear:
    // they are nobody's to read (an attacker's commands would hide there).
    if (d->stage == POP3_AT_TLS || d->stage == POP3_AT_FINISHED) return;
    pop3_byte(d, bytes[i]);
  }
}

void pop3_secured(Pop3Dialogue* d) {
  if (d->stage != POP3_AT_TLS) return;
  if (d->setup.secure == nullptr || !d->setup.secure(d->setup.context)) {
    pop3_finish(d, POP3_OUTCOME_NO_TLS);  // no secure layer to say QUIT over
    return;
  }
  pop3_reply_expect(&d->reply, false);
  pop3_login(d);
}

void pop3_closed(Pop3Dialogue* d) {
  if (d->stage == POP3_AT_FINISHED) return;
  // What was read of a message stays shown, its last part named as far as it came.
  if (d->stage == POP3_AT_RETR) mime_body_end(&d->body);
  pop3_finish(d, POP3_OUTCOME_CLOSED);
}

std::uint8_t pop3_command(const Pop3Dialogue* d, const char** text) {
  *text = d->command;
  return d->command_len;
}

void pop3_sent(Pop3Dialogue* d) { d->command_len = 0; }

const char* pop3_status(Pop3Dialogue* d) {
  std::uint8_t at = 0;
  switch (d->outcome) {
    case POP3_OUTCOME_PENDING:
      return "";
    case POP3_OUTCOME_DONE:
      if (d->job == POP3_JOB_READ) return "Message read";
      if (d->job == POP3_JOB_DELETE) return "Message deleted";
      if (d->count == 0) return "No messages";
      pop3_copy(d, &at, "Mailbox has ");
      {
        char digits[POP3_DIGITS_MAX + 1];
        std::uint8_t n = 0;
        std::uint32_t value = d->count;
        do {
          digits[n++] = static_cast<char>('0' + value % 10);
          value /= 10;
        } while (value > 0);
        while (n > 0 && at < POP3_STATUS_MAX - 1) d->status[at++] = digits[--n];
      }
      pop3_copy(d, &at, d->count == 1 ? " message" : " messages");
      d->status[at] = '\0';
      return d->status;
    case POP3_OUTCOME_NO_TLS:
      return "Server has no TLS; password not sent";  // the status line's 38 columns
    case POP3_OUTCOME_LOGIN:
      return "Login refused";
    case POP3_OUTCOME_REFUSED:
      return d->job == POP3_JOB_DELETE ? "Message not deleted" : "No such message";
    case POP3_OUTCOME_FAILED:
      return d->job == POP3_JOB_DELETE ? "Message not deleted" : "Mail server error";
    case POP3_OUTCOME_CHANGED:
      return "Mailbox changed; check mail again";
    case POP3_OUTCOME_CLOSED:
      if (d->job == POP3_JOB_READ) return "Connection lost; message cut short";
      if (d->job == POP3_JOB_DELETE) return "Connection lost; message not deleted";
      return "Connection lost";
  }
  return "";
}
