#include "kernel/kernel.h"

#include "pc/board.h"
#include "pc/interrupts.h"

ProcessId kern_current;

namespace {

Process* kern_process_list;  // head: the process started last
ProcessId kern_next_id;
EventNumber kern_next_event = 1;

QueuedEvent kern_queue[KERN_QUEUE_SIZE];
std::uint8_t kern_queue_head;  // oldest entry
std::uint8_t kern_queue_used;

Listener kern_listeners[KERN_LISTENERS];

KernTimer kern_timers[KERN_TIMERS];
KernTimer* kern_timer_free;
KernTimer* kern_timer_active;  // sorted by expiry; each delta relative to the one before
std::uint32_t kern_reference_time;
bool kern_awake;  // set during a pass by an idle handler with work left

}  // namespace

void kern_init() {
  kern_queue_head = 0;
  kern_queue_used = 0;
  kern_timer_active = nullptr;
  kern_timer_free = nullptr;
  for (std::uint8_t i = KERN_TIMERS; i > 0; --i) {
    kern_timers[i - 1].next = kern_timer_free;
    kern_timer_free = &kern_timers[i - 1];
  }
}

void kern_reset() {
  kern_init();
  kern_process_list = nullptr;
  kern_next_id = 0;
  kern_next_event = 1;
  kern_current = 0;
  for (auto& entry : kern_listeners) entry = Listener{0, 0};
  kern_reference_time = 0;
  kern_awake = false;
}

EventNumber kern_alloc_event() { return kern_next_event++; }

ProcessId kern_start(Process* process) {
  const ProcessId id = kern_next_id++;
  process->next = kern_process_list;
  kern_process_list = process;
  process->id = id;
  kern_current = id;
  return id;
}

std::uint8_t kern_post(EventNumber event, EventData data, ProcessId receiver) {
  if (kern_queue_used == KERN_QUEUE_SIZE) return 1;
  if (event == 0) return 0;
  const auto slot = static_cast<std::uint8_t>((kern_queue_head + kern_queue_used) % KERN_QUEUE_SIZE);
  kern_queue[slot] = QueuedEvent{event, data, receiver};
  ++kern_queue_used;
  return 0;
}

std::uint8_t kern_listen_as(EventNumber event, ProcessId process) {
  Listener* free_entry = nullptr;
  for (auto& entry : kern_listeners) {
    if (entry.event == event && entry.process == process) return 2;
    if (entry.event == 0 && free_entry == nullptr) free_entry = &entry;
  }
  if (free_entry == nullptr) return 1;
  *free_entry = Listener{event, process};
  return 0;
}

std::uint8_t kern_listen(EventNumber event) { return kern_listen_as(event, kern_current); }

std::uint8_t kern_timer_as(EventNumber event, EventData data, ProcessId owner, std::uint16_t ticks) {
  KernTimer* t = kern_timer_free;
  if (t == nullptr) return 1;
  kern_timer_free = t->next;
  *t = KernTimer{nullptr, 0, event, data, owner};

  if (kern_timer_active == nullptr) {
    t->delta = ticks;
    kern_timer_active = t;
  } else if (kern_timer_active->delta > ticks) {
    t->delta = ticks;
    kern_timer_active->delta = static_cast<std::uint16_t>(kern_timer_active->delta - ticks);
    t->next = kern_timer_active;
    kern_timer_active = t;
  } else {
    // Ties go behind the timers already armed for the same moment.
    KernTimer* p = kern_timer_active;
    for (;;) {
      ticks = static_cast<std::uint16_t>(ticks - p->delta);
      if (p->next == nullptr || p->next->delta > ticks) {
        t->delta = ticks;
        t->next = p->next;
        if (t->next) t->next->delta = static_cast<std::uint16_t>(t->next->delta - ticks);
        p->next = t;
        break;
      }
      p = p->next;
    }
  }
  return 0;
}

std::uint8_t kern_set_timer(EventNumber event, EventData data, std::uint16_t ticks) {
  return kern_timer_as(event, data, kern_current, ticks);
}

Process* kern_find_process(ProcessId id) {
  for (Process* p = kern_process_list; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

bool kern_started(const Process* process) {
  for (const Process* p = kern_process_list; p; p = p->next)
    if (p == process) return true;
  return false;
}

void kern_call_handler(EventNumber event, EventData data, ProcessId id) {
  for (Process* p = kern_process_list; p; p = p->next) {
    if (p->id == id && p->event_handler) {
      kern_current = id;
      p->event_handler(event, data);
      return;
    }
  }
}

void kern_deliver_one() {
  if (kern_queue_used == 0) return;
  // The slot is free before any handler runs, so handlers may post at once.
  const QueuedEvent e = kern_queue[kern_queue_head];
  kern_queue_head = static_cast<std::uint8_t>((kern_queue_head + 1) % KERN_QUEUE_SIZE);
  --kern_queue_used;
  for (const auto& entry : kern_listeners) {
    if (entry.event == e.event && (e.receiver == KERN_BROADCAST || entry.process == e.receiver))
      kern_call_handler(e.event, e.data, entry.process);
  }
}

void kern_run_idle() {
  for (Process* p = kern_process_list; p; p = p->next) {
    if (p->idle_handler) {
      kern_current = p->id;
      p->idle_handler();
    }
  }
}

std::uint32_t kern_clock() {
  PcRegs regs{};
  regs.ax = 0x0000;  // read the time-of-day count into CX:DX
  pc_int(PC_INT_TIME, regs);
  return (std::uint32_t{regs.cx} << 16) | regs.dx;
}

void kern_begin() { kern_reference_time = kern_clock(); }

void kern_pass() {
  kern_awake = false;
  kern_deliver_one();
  const std::uint32_t now = kern_clock();
  while (kern_timer_active && now - kern_reference_time >= std::uint32_t{kern_timer_active->delta}) {
    // A due timer that finds the queue full stays armed and due, and a later
    // pass posts it: a lost event would stop a periodic timer (the toolkit's
    // tick, and the screen saver with it) for good.
    if (kern_queue_used == KERN_QUEUE_SIZE) break;
    KernTimer* t = kern_timer_active;
    kern_timer_active = t->next;
    t->next = kern_timer_free;
    kern_timer_free = t;
    kern_reference_time = now;
    kern_post(t->event, t->data, t->owner);
  }
  kern_run_idle();
}

void kern_run() {
  kern_begin();
  for (;;) {
    kern_pass();
    // Between passes interrupts get their turn; with nothing left to do,
    // nothing can happen before the next interrupt, so the processor halts.
    pc_service_interrupts();
    if (kern_may_halt()) pc_halt();
  }
}

void kern_stay_awake() { kern_awake = true; }

bool kern_may_halt() { return kern_queue_used == 0 && !kern_awake; }

Process* kern_processes() { return kern_process_list; }
std::uint8_t kern_queue_count() { return kern_queue_used; }
const Listener* kern_listener_table() { return kern_listeners; }
const KernTimer* kern_active_timers() { return kern_timer_active; }
