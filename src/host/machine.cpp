#include "host/machine.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/clock.h"
#include "host/console.h"
#include "host/key_decoder.h"
#include "host/key_queue.h"
#include "host/refresh.h"
#include "host/serial/com1.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/keyboard.h"
#include "pc/timer.h"

namespace {

// While the system is busy, the terminal is looked at this often at most; an
// idle system is woken by the terminal itself.
constexpr std::uint64_t HOST_INPUT_INTERVAL_NS = 4'000'000;
constexpr int HOST_EXIT_NO_TERMINAL = 1;

bool host_started;
std::uint64_t host_next_input;

// Ctrl-backslash: the machine is switched off, the terminal given back.
[[noreturn]] void host_power_off() {
  host_terminal_close();
  std::exit(0);
}

// The terminal was taken over when the main loop first reached the machine, so
// that whatever the system printed on the console while starting stays above.
void host_start() {
  if (host_started) return;
  host_started = true;
  host_console_close();
  std::string error;
  if (!host_terminal_open(&error)) {
    std::fprintf(stderr, "pelorax: %s\n", error.c_str());
    std::fflush(nullptr);
    host_signals_run_cleanups();
    _exit(HOST_EXIT_NO_TERMINAL);
  }
}

void host_take(const HostKeystrokes& keystrokes) {
  for (int i = 0; i < keystrokes.count; ++i) {
    if (keystrokes.keys[i] == HOST_KEY_POWER_OFF) host_power_off();
    // Keys typed blind, while the size message hides the screen, are dropped.
    if (host_terminal_too_small()) continue;
    host_key_queue_put(keystrokes.keys[i]);
  }
}

void host_read_keys(std::uint64_t now) {
  // While the queue is nearly full the rest stays in the terminal, unread.
  constexpr int most_per_event = static_cast<int>(sizeof(HostKeystrokes::keys) / sizeof(std::uint16_t));
  HostKeyEvent event{};
  while (host_key_queue_room() >= most_per_event && host_terminal_read(&event)) host_take(host_keys_feed(event, now));
  host_take(host_keys_expire(now));
}

void host_draw_if_due(std::uint64_t now) {
  if (!host_refresh_due(now)) return;
  host_terminal_refresh();
  host_refresh_done(now);
}

void host_service(bool force) {
  host_clock_update_timer();
  const std::uint64_t now = host_clock_now();
  host_key_queue_deliver();
  if (force || now >= host_next_input) {
    host_read_keys(now);
    host_next_input = now + HOST_INPUT_INTERVAL_NS;
  }
  host_draw_if_due(now);
  host_com1_service(now, false);
}

// Until the next tick begins, a lone Escape is due, or a change of the screen
// may be drawn.
std::uint64_t host_sleep_deadline(std::uint64_t now) {
  std::uint64_t deadline = pc_timer_tick_start(pc_timer_ticks_in(now) + 1);
  std::uint64_t other = 0;
  if (host_keys_deadline(&other) && other < deadline) deadline = other;
  if (host_refresh_deadline(&other) && other < deadline) deadline = other;
  return deadline;
}

// Sleeps on the terminal and the serial line until a key, a byte or the
// deadline, whichever comes first, then lets the line move what is ready.
// Whether the terminal may have keys (it said so, or the wait was cut short).
bool host_sleep(std::uint64_t now, std::uint64_t deadline) {
  HostWait wait;
  host_wait_add(wait, host_terminal_fd(), POLLIN);  // index 0
  host_com1_wait_on(wait, now);
  if (wait.has_deadline && wait.deadline_ns < deadline) deadline = wait.deadline_ns;
  const std::uint64_t nanoseconds = deadline > now ? deadline - now : 0;
  const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                         static_cast<long>(nanoseconds % 1'000'000'000)};
  const int ready = ppoll(wait.fds.data(), wait.fds.size(), &timeout, nullptr);
  wait.failed = ready < 0;
  host_com1_after_wait(wait, host_clock_now());
  const pollfd& terminal = wait.fds[0];
  if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    // The terminal is gone (its window closed): end as a hangup does.
    host_signals_die(SIGHUP);
  }
  return ready < 0 || (terminal.revents & POLLIN) != 0;
}

}  // namespace

void host_machine_service() {
  host_start();
  host_service(false);
}

void host_machine_halt() {
  host_start();
  const std::uint64_t now = host_clock_now();
  host_draw_if_due(now);
  // Keys still waiting for room are work to do now, not something to wait for.
  bool keys = true;
  if (host_key_queue_count() == 0 && pc_kbd_count() == 0) keys = host_sleep(now, host_sleep_deadline(now));
  // A wake-up for the line or the clock need not ask the terminal again: it
  // has just said it has nothing (unless a lone Escape is due).
  const std::uint64_t after = host_clock_now();
  std::uint64_t escape = 0;
  if (host_keys_deadline(&escape) && escape <= after) keys = true;
  if (!keys) host_next_input = after + HOST_INPUT_INTERVAL_NS;
  host_service(keys);
}
