// The event kernel: cooperative processes in one thread that talk only by
// posting events. Every table is static and fixed in size.
#pragma once
#include <cstdint>

#include "capacities.h"


using ProcessId = std::uint8_t;
using EventNumber = std::uint8_t;  // 0: no event
using EventData = const void*;     // carried unchanged, never dereferenced by the kernel

constexpr std::uint8_t KERN_QUEUE_SIZE = OPT_KERN_QUEUE_SIZE;
constexpr std::uint8_t KERN_LISTENERS = OPT_KERN_LISTENERS;
constexpr std::uint8_t KERN_TIMERS = OPT_KERN_TIMERS;
constexpr ProcessId KERN_BROADCAST = 0;  // receiver 0: every listener

struct Process {
  Process* next;
  ProcessId id;
  const char* name;
  void (*idle_handler)();
  void (*event_handler)(EventNumber event, EventData data);
};

struct QueuedEvent {
  EventNumber event;
  EventData data;
  ProcessId receiver;
};

struct Listener {
  EventNumber event;
  ProcessId process;
};

struct KernTimer {
  KernTimer* next;
  std::uint16_t delta;  // ticks after the expiry of the timer before it
  EventNumber event;
  EventData data;
  ProcessId owner;
};

extern ProcessId kern_current;

void kern_init();
EventNumber kern_alloc_event();
ProcessId kern_start(Process* process);
std::uint8_t kern_post(EventNumber event, EventData data, ProcessId receiver);
std::uint8_t kern_listen_as(EventNumber event, ProcessId process);
std::uint8_t kern_listen(EventNumber event);
std::uint8_t kern_timer_as(EventNumber event, EventData data, ProcessId owner, std::uint16_t ticks);
std::uint8_t kern_set_timer(EventNumber event, EventData data, std::uint16_t ticks);
Process* kern_find_process(ProcessId id);
// Whether the record is in the process list. A program started from the
// launcher asks this to decide whether to start its process or only bring its
// window to the front.
bool kern_started(const Process* process);
void kern_call_handler(EventNumber event, EventData data, ProcessId id);
void kern_deliver_one();
void kern_run_idle();

// The system clock: BIOS ticks since power-on, rising across midnight.
std::uint32_t kern_clock();

// One pass of the main loop: deliver one event, post the expired timers' events,
// call every idle handler. kern_run is this pass for ever, after setting the
// reference time; tests call kern_begin once and then kern_pass pass by pass.
void kern_begin();
void kern_pass();
[[noreturn]] void kern_run();

// An idle handler that left work for its next call (a second received frame)
// says so; the loop then runs another pass instead of halting.
void kern_stay_awake();
// After a pass: whether nothing can happen before the next interrupt (no event
// queued, no idle handler waiting to be called again).
bool kern_may_halt();

// Back to the state the program is loaded with: no process, no listener, ids
// from 0 and event numbers from 1, and what kern_init empties. The system never
// calls it: it is loaded once, and start-up starts a process and allocates an
// event before kern_init. A test process boots the system many times and calls
// this before each boot, so that no record is started twice.
void kern_reset();

// Seen by tests and the Processes window.
Process* kern_processes();
std::uint8_t kern_queue_count();
const Listener* kern_listener_table();  // KERN_LISTENERS entries
const KernTimer* kern_active_timers();
