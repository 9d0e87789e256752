#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/board.h"
#include "pc/timer.h"

namespace {

// What the handlers saw, in order: (process id from kern_current, event, data).
struct Seen {
  ProcessId current;
  EventNumber event;
  EventData data;
};
std::vector<Seen> seen;

void record(EventNumber event, EventData data) { seen.push_back({kern_current, event, data}); }

std::vector<ProcessId> idle_order;
void idle_a() { idle_order.push_back(kern_current); }

Process make_process(const char* name) { return Process{nullptr, 0, name, nullptr, record}; }

class Kernel : public testing::Test {
 protected:
  void SetUp() override {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    kern_reset();  // the last test's processes lived on its stack
    seen.clear();
    idle_order.clear();
  }
};

TEST_F(Kernel, HandsOutIdsAndEventNumbersInOrder) {
  Process a = make_process("a"), b = make_process("b");
  EXPECT_EQ(kern_start(&a), 0);
  EXPECT_EQ(kern_start(&b), 1);
  EXPECT_EQ(kern_current, 1);
  EXPECT_EQ(kern_processes(), &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(kern_find_process(0), &a);
  EXPECT_EQ(kern_find_process(7), nullptr);
  EXPECT_EQ(kern_alloc_event(), 1);
  EXPECT_EQ(kern_alloc_event(), 2);
  Process never = make_process("never");
  EXPECT_TRUE(kern_started(&a));
  EXPECT_TRUE(kern_started(&b));
  EXPECT_FALSE(kern_started(&never));
}

// kern_init keeps the processes, the listeners and both counters (start-up
// starts a process and allocates an event before it); kern_reset gives the
// kernel as the program is loaded.
TEST_F(Kernel, InitKeepsWhatStartUpMadeBeforeItAndResetKeepsNothing) {
  Process a = make_process("a"), b = make_process("b");
  kern_start(&a);
  kern_alloc_event();
  kern_listen_as(1, 0);
  kern_set_timer(1, nullptr, 5);
  kern_post(1, nullptr, 0);
  kern_init();
  EXPECT_EQ(kern_queue_count(), 0);
  EXPECT_EQ(kern_active_timers(), nullptr);
  EXPECT_TRUE(kern_started(&a));
  EXPECT_EQ(kern_listen_as(1, 0), 2);
  EXPECT_EQ(kern_start(&b), 1);
  EXPECT_EQ(kern_alloc_event(), 2);

  kern_set_timer(1, nullptr, 5);
  kern_post(1, nullptr, 0);
  kern_reset();
  EXPECT_EQ(kern_processes(), nullptr);
  EXPECT_FALSE(kern_started(&a));
  EXPECT_EQ(kern_queue_count(), 0);
  EXPECT_EQ(kern_active_timers(), nullptr);
  for (int i = 0; i < KERN_LISTENERS; ++i) EXPECT_EQ(kern_listener_table()[i].event, 0) << i;
  for (int t = 0; t < KERN_TIMERS; ++t) EXPECT_EQ(kern_set_timer(1, nullptr, 5), 0) << "timer " << t;
  EXPECT_EQ(kern_start(&b), 0);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(kern_alloc_event(), 1);
}

TEST_F(Kernel, QueueHoldsThirtyTwoAndWrapsAround) {
  Process p = make_process("p");
  kern_start(&p);
  kern_listen_as(5, 0);
  EXPECT_EQ(kern_post(0, nullptr, 0), 0);  // event 0 is never queued
  EXPECT_EQ(kern_queue_count(), 0);
  static int tags[40];
  for (int i = 0; i < 32; ++i) ASSERT_EQ(kern_post(5, &tags[i], 0), 0);
  EXPECT_EQ(kern_post(5, &tags[32], 0), 1);
  EXPECT_EQ(kern_queue_count(), 32);
  kern_deliver_one();
  EXPECT_EQ(kern_post(5, &tags[33], 0), 0);  // lands in slot 0, after slot 31
  for (int i = 0; i < 32; ++i) kern_deliver_one();
  ASSERT_EQ(seen.size(), 33u);
  EXPECT_EQ(seen[0].data, &tags[0]);
  EXPECT_EQ(seen[31].data, &tags[31]);
  EXPECT_EQ(seen[32].data, &tags[33]);
}

TEST_F(Kernel, DeliversBroadcastsInSubscriptionOrderAndAddressedEventsOnlyToListeners) {
  Process p0 = make_process("stack"), p1 = make_process("one"), p2 = make_process("two");
  kern_start(&p0);
  kern_start(&p1);
  kern_start(&p2);
  kern_listen_as(3, 2);
  kern_listen_as(3, 1);
  kern_post(3, nullptr, KERN_BROADCAST);
  kern_deliver_one();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].current, 2);
  EXPECT_EQ(seen[1].current, 1);

  seen.clear();
  kern_post(3, nullptr, 1);
  kern_post(4, nullptr, 1);  // process 1 does not listen for 4: consumed without effect
  kern_deliver_one();
  kern_deliver_one();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].current, 1);
  EXPECT_EQ(kern_queue_count(), 0);
}

TEST_F(Kernel, ListenerTableRefusesDuplicatesAndOverflow) {
  EXPECT_EQ(kern_listen_as(9, 1), 0);
  EXPECT_EQ(kern_listen_as(9, 1), 2);
  for (int e = 10; e < 41; ++e) ASSERT_EQ(kern_listen_as(static_cast<EventNumber>(e), 1), 0);
  EXPECT_EQ(kern_listen_as(99, 1), 1);
  EXPECT_EQ(kern_listen_as(9, 1), 2);  // an existing pair is still recognised
}

TEST_F(Kernel, TimersKeepDeltasAndFireInArmingOrderOnTies) {
  Process p = make_process("p");
  kern_start(&p);
  for (EventNumber e = 1; e <= 3; ++e) kern_listen(e);
  kern_begin();
  EXPECT_EQ(kern_set_timer(1, nullptr, 10), 0);
  EXPECT_EQ(kern_set_timer(2, nullptr, 5), 0);
  EXPECT_EQ(kern_set_timer(3, nullptr, 10), 0);
  std::vector<std::uint16_t> deltas;
  for (const KernTimer* t = kern_active_timers(); t; t = t->next) deltas.push_back(t->delta);
  EXPECT_EQ(deltas, (std::vector<std::uint16_t>{5, 5, 0}));
  EXPECT_EQ(kern_set_timer(4, nullptr, 1), 0);
  EXPECT_EQ(kern_set_timer(4, nullptr, 1), 1);  // a fifth timer while four are armed

  std::vector<EventNumber> fired;
  for (int tick = 0; tick < 12; ++tick) {
    pc_timer_advance(1);
    kern_pass();
    for (const auto& s : seen) fired.push_back(s.event);
    seen.clear();
  }
  // Event 4 has no listener; 2 fires at tick 5, and both 10-tick timers expire
  // together in the pass at tick 10, delivered one pass apart.
  EXPECT_EQ(fired, (std::vector<EventNumber>{2, 1, 3}));
}

TEST_F(Kernel, ZeroTickTimerExpiresOnTheNextPass) {
  Process p = make_process("p");
  kern_start(&p);
  kern_listen(7);
  kern_begin();
  kern_set_timer(7, nullptr, 0);
  kern_pass();  // expires and is queued
  kern_pass();  // delivered
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, 7);
}

namespace {
int reposts_left;
void repost(EventNumber event, EventData) {
  if (reposts_left-- > 0) kern_post(event, nullptr, KERN_BROADCAST);
}
}  // namespace

TEST_F(Kernel, ATimerThatFindsTheQueueFullIsPostedAtALaterPass) {
  Process busy{nullptr, 0, "busy", nullptr, repost};
  kern_start(&busy);
  kern_listen(8);
  Process p = make_process("p");
  kern_start(&p);
  kern_listen(7);
  for (int i = 0; i < KERN_QUEUE_SIZE; ++i) ASSERT_EQ(kern_post(8, nullptr, KERN_BROADCAST), 0);
  kern_begin();
  kern_set_timer(7, nullptr, 3);
  // Each delivery posts again, so the queue is full whenever the timer is due.
  reposts_left = 10;
  for (int pass = 0; pass < 10; ++pass) {
    pc_timer_advance(1);
    kern_pass();
    ASSERT_EQ(kern_queue_count(), KERN_QUEUE_SIZE);
  }
  EXPECT_TRUE(seen.empty());
  ASSERT_NE(kern_active_timers(), nullptr) << "the due timer was dropped";
  for (int pass = 0; pass < 2 * KERN_QUEUE_SIZE && seen.empty(); ++pass) kern_pass();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, 7);
  EXPECT_EQ(kern_active_timers(), nullptr);
}

TEST_F(Kernel, DelayCountsFromTheReferenceTime) {
  // A timer armed after a long time without any expiry counts from the last
  // expiry, not from the moment it was armed, and so may be due at once.
  Process p = make_process("p");
  kern_start(&p);
  kern_listen(7);
  kern_begin();
  pc_timer_advance(100);
  kern_set_timer(7, nullptr, 50);
  kern_pass();
  kern_pass();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Kernel, IdleHandlersRunFromTheLatestProcessBack) {
  Process ps[4];
  for (auto& p : ps) {
    p = Process{nullptr, 0, "p", idle_a, nullptr};
    kern_start(&p);
  }
  kern_run_idle();
  EXPECT_EQ(idle_order, (std::vector<ProcessId>{3, 2, 1, 0}));
}

bool stay_awake_once = false;
void idle_with_work_left() {
  if (stay_awake_once) kern_stay_awake();
  stay_awake_once = false;
}

TEST_F(Kernel, HaltsOnlyWithNothingQueuedAndNoIdleWorkLeft) {
  Process p{nullptr, 0, "p", idle_with_work_left, record};
  kern_start(&p);
  kern_listen(5);
  kern_begin();
  kern_pass();
  EXPECT_TRUE(kern_may_halt());
  kern_post(5, nullptr, 0);
  EXPECT_FALSE(kern_may_halt());  // an event waits
  kern_pass();
  EXPECT_TRUE(kern_may_halt());
  stay_awake_once = true;  // the idle handler left work for its next call
  kern_pass();
  EXPECT_FALSE(kern_may_halt());
  kern_pass();
  EXPECT_TRUE(kern_may_halt());
}

TEST_F(Kernel, ClockReadsTheBiosCountAcrossMidnight) {
  pc_timer_advance(0x1800B0 + 5);  // past one day of ticks: the count keeps rising
  EXPECT_EQ(kern_clock(), 0x1800B0u + 5);
}

}  // namespace
