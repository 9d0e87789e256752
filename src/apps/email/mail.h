// The e-mail client: a window for composing one message and sending it through
// the SMTP client, a setup window for the sender and the mail servers, a
// confirmation dialog for discarding the message, and the "E-mail" menu.
#pragma once

#include "kernel/kernel.h"

// The launcher's entry: starts the process and shows the setup the first time,
// afterwards only brings the e-mail window to the front.
void mail_start();
void mail_event_handler(EventNumber event, EventData data);
