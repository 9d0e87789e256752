#include "host/signals.h"

#include <signal.h>

#include "host/terminal.h"

namespace {

constexpr int HOST_EXIT_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int HOST_CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int HOST_SIGNAL_LIMIT = 65;

struct sigaction host_previous[HOST_SIGNAL_LIMIT];

void host_on_exit_signal(int signal_number) {
  host_terminal_emergency_restore();
  // The handler was reset to the default action on entry: this ends the
  // program, and its parent sees which signal did it.
  raise(signal_number);
}

void host_on_crash(int signal_number, siginfo_t* info, void*) {
  host_terminal_emergency_restore();
  sigaction(signal_number, &host_previous[signal_number], nullptr);
  // A signal that was sent (abort, kill) is sent again; a fault happens again
  // when the faulting instruction runs on after this handler returns.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

}  // namespace

void host_signals_install() {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  action.sa_handler = host_on_exit_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal_number : HOST_EXIT_SIGNALS) sigaction(signal_number, &action, nullptr);

  struct sigaction crash{};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = host_on_crash;
  crash.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (int signal_number : HOST_CRASH_SIGNALS) sigaction(signal_number, &crash, &host_previous[signal_number]);
}
