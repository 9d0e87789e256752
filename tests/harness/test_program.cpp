#include "harness/test_program.h"

#include "gui/gui.h"

namespace {

TestProgram* test_program_instance;
Process test_program_process{nullptr, 0, "Test program", nullptr, nullptr};

void test_program_event(EventNumber event, EventData data) {
  if (test_program_instance) test_program_instance->events.push_back({event, data});
}

}  // namespace

TestProgram::TestProgram() {
  test_program_instance = this;
  test_program_process.event_handler = test_program_event;
  id_ = kern_start(&test_program_process);
  // kern_listen takes no process argument, so these calls must follow kern_start, which makes this
  // process the current one.
  for (EventNumber e : {gui_ev_key, gui_ev_button, gui_ev_button_select, gui_ev_link_activate, gui_ev_link_select,
                        gui_ev_menu})
    kern_listen(e);
}

int TestProgram::count(EventNumber event) const {
  int n = 0;
  for (const auto& e : events) n += e.event == event;
  return n;
}
