// The SMTP client's own pieces, shared by its files: the dialogue's steps
// (smtp_client.cpp) and the secured part of it, STARTTLS, TLS from the first
// byte and the login (smtp_secure.cpp).
#pragma once
#include <cstdint>

#include "apps/email/smtp.h"

// The state's command is the item to send: only its length is known now.
void smtp_build_command();
// The dialogue is over: the window hears the outcome unless it has already,
// and the connection is no longer the dialogue's.
void smtp_finish(std::uint8_t outcome, std::uint16_t code);
// The same from inside a report, where `request` (a close, an abort, or
// nothing when the stack has ended the connection) is the answer.
void smtp_end(std::uint8_t outcome, std::uint16_t code, std::uint8_t request);
// The verdict is known: the window hears it now, and the client takes its
// leave with QUIT, whatever the verdict was.
void smtp_quit_after(std::uint8_t outcome, std::uint16_t code);
// The server's extensions are known: the first command of the mail
// transaction, with the message in a form the server takes.
void smtp_begin_mail(std::uint8_t extensions);

// How the dialogue on `port` is secured (SMTP_SECURITY_).
std::uint8_t smtp_security_of(std::uint16_t port);
// On 465: the TLS layer takes the connection just opened, or the dialogue
// ends at once with why it could not.
void smtp_open_tls();
// The TLS layer tells of the connection: the handshake is over.
void smtp_on_secured();
// The server agreed to STARTTLS: the TLS layer takes the connection, and
// its ClientHello is this report's answer.
void smtp_begin_tls();
// The reply to EHLO (extensions) or HELO (none): STARTTLS first where it is
// to be had, then the login, then the mail.
void smtp_after_greeting(std::uint8_t extensions);
// The state is one of the login's.
bool smtp_in_login(std::uint8_t state);
