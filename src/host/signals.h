// Signals that end the program: the terminal is given back first, whatever
// the cause, and what the program made outside itself (the pty's link) is
// removed.
#pragma once

// Every signal whose default action ends the program (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, the real-time signals and the
// rest) ends it after the clean-ups and the terminal's restoration; after a
// crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) the same
// is done and the signal goes on to the action that was in place before (the
// default one, or a sanitizer's report). SIGPIPE is ignored: a peer that
// vanishes is seen as a failed write, never as the end of the program.
// Call it once, where the program starts: nothing guards a second call, which
// would keep this module's own crash handler as "the action before" and so
// never let a crash end the program.
void host_signals_install();

// A clean-up for every way out, signals included: it must be
// async-signal-safe. At most a few; each runs once.
void host_signals_add_cleanup(void (*cleanup)());
// Runs the clean-ups (for exits that skip atexit).
void host_signals_run_cleanups();
// Ends the program by `signal_number`'s default action, after the clean-ups
// and the terminal's restoration.
[[noreturn]] void host_signals_die(int signal_number);
