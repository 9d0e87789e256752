#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include "host/terminal.h"

namespace {

constexpr int HOST_EXIT_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ};
constexpr int HOST_CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int HOST_SIGNAL_LIMIT = 65;
constexpr int HOST_CLEANUPS = 4;

struct sigaction host_previous[HOST_SIGNAL_LIMIT];

void (*host_cleanups[HOST_CLEANUPS])();
volatile sig_atomic_t host_cleanups_done;

void host_give_back() {
  host_signals_run_cleanups();
  host_terminal_emergency_restore();
}

void host_on_exit_signal(int signal_number) {
  host_give_back();
  // The handler was reset to the default action on entry: this ends the
  // program, and its parent sees which signal did it.
  raise(signal_number);
}

void host_on_crash(int signal_number, siginfo_t* info, void*) {
  host_give_back();
  sigaction(signal_number, &host_previous[signal_number], nullptr);
  // A signal that was sent (abort, kill) is sent again; a fault happens again
  // when the faulting instruction runs on after this handler returns.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

}  // namespace

void host_signals_add_cleanup(void (*cleanup)()) {
  for (auto& slot : host_cleanups) {
    if (slot == cleanup) return;
    if (slot == nullptr) {
      slot = cleanup;
      return;
    }
  }
}

void host_signals_run_cleanups() {
  if (host_cleanups_done) return;
  host_cleanups_done = 1;
  for (auto cleanup : host_cleanups)
    if (cleanup != nullptr) cleanup();
}

void host_signals_die(int signal_number) {
  host_give_back();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);  // a signal that is blocked: the end all the same
}

void host_signals_install() {
  signal(SIGPIPE, SIG_IGN);

  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  action.sa_handler = host_on_exit_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal_number : HOST_EXIT_SIGNALS) sigaction(signal_number, &action, nullptr);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaction(signal_number, &action, nullptr);
  }

  struct sigaction crash{};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = host_on_crash;
  crash.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (int signal_number : HOST_CRASH_SIGNALS) sigaction(signal_number, &crash, &host_previous[signal_number]);
}
