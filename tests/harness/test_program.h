// A program for scenarios: a process of its own that records the events it is
// sent, so that tests can build windows for it and see what the toolkit posts.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/kernel.h"

struct ReceivedEvent {
  EventNumber event;
  EventData data;
};

class TestProgram {
 public:
  // Starts the process (kern_current becomes its id, so windows made right
  // after belong to it) and subscribes it to the toolkit's events.
  TestProgram();
  ProcessId id() const { return id_; }
  // Makes this program the current process again, as its own handlers would be.
  void act() const { kern_current = id_; }
  std::vector<ReceivedEvent> events;
  int count(EventNumber event) const;

 private:
  ProcessId id_;
};
