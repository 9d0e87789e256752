// The Processes window: the running processes by id and name, filled when it
// opens and refilled on demand.
#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"

GuiWindow sysmenu_processes;
GuiWidget sysmenu_processes_update;
GuiWidget sysmenu_processes_close;

namespace {

constexpr std::uint8_t SYSMENU_NAME_WIDTH = 17;

// One slot per id: the id's two digits and the process's own name.
GuiWidget sysmenu_id_labels[SYSMENU_PROCESS_IDS];
GuiWidget sysmenu_name_labels[SYSMENU_PROCESS_IDS];
char sysmenu_id_texts[SYSMENU_PROCESS_IDS][3];

}  // namespace

bool sysmenu_window_listed(const GuiWindow* window) {
  for (const GuiWindow* w = gui_windows; w; w = w->next)
    if (w == window) return true;
  return false;
}

void sysmenu_fill_processes() {
  for (std::uint8_t i = 0; i < SYSMENU_PROCESS_IDS; ++i) {
    const Process* process = kern_find_process(i);
    if (process == nullptr) continue;
    char* digits = sysmenu_id_texts[i];
    text_decimal(i, 2, digits);
    const auto row = static_cast<std::uint8_t>(i + 1);
    sysmenu_place(&sysmenu_id_labels[i], GUI_LABEL, 0, row, 2, digits);
    gui_widget_add(&sysmenu_processes, &sysmenu_id_labels[i]);
    // The label shows the process's own text; a process without a name shows none.
    sysmenu_place(&sysmenu_name_labels[i], GUI_LABEL, 3, row, SYSMENU_NAME_WIDTH, process->name ? process->name : "");
    gui_widget_add(&sysmenu_processes, &sysmenu_name_labels[i]);
  }
  sysmenu_place(&sysmenu_processes_update, GUI_BUTTON, 0, 9, 6, "Update");
  gui_widget_add(&sysmenu_processes, &sysmenu_processes_update);
  sysmenu_place(&sysmenu_processes_close, GUI_BUTTON, 13, 9, 5, "Close");
  gui_widget_add(&sysmenu_processes, &sysmenu_processes_close);
  sysmenu_processes.focused = &sysmenu_processes_update;
}

void sysmenu_open_processes() {
  if (sysmenu_window_listed(&sysmenu_processes)) {
    // Made anew it would lose its place in the window list; refilled in place instead.
    gui_window_clear(&sysmenu_processes);
  } else {
    gui_window_new(&sysmenu_processes, 20, 10, "Processes");
    sysmenu_processes.x = 0;
    sysmenu_processes.y = 1;
  }
  sysmenu_fill_processes();
}
