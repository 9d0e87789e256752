// Signals that end the program: the terminal is given back first, whatever
// the cause.
#pragma once

// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program after the terminal is
// restored; after a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) the
// terminal is restored and the signal goes on to the action that was in place
// before (the default one, or a sanitizer's report).
void host_signals_install();
