// The toolkit's process: it reads every waiting key, applies it to the open
// menu, the text entry being edited, the focus, the window order or the window
// being moved, posts events to the programs, and then draws once.
#include "gui/gui.h"
#include "gui/text.h"
#include "screen/draw.h"
#include "screen/screen.h"

std::uint16_t gui_idle_count;

namespace {

void gui_flush_widget_queue() {
  for (std::uint8_t i = 0; i < gui_redraw_count; ++i) gui_widget_redraw(gui_redraw_queue[i]);
  gui_redraw_flags = static_cast<std::uint8_t>(gui_redraw_flags & ~GUI_REDRAW_WIDGETS);
  gui_redraw_count = 0;
}

void gui_clear_redraw_work() {
  gui_redraw_flags = 0;
  gui_redraw_count = 0;
}

void gui_normal_key(std::uint16_t key) {
  GuiWindow* window = gui_current_window();
  GuiWidget* focused = window->focused;

  const bool editing = focused && focused->type == GUI_TEXTENTRY && focused->state == GUI_TEXTENTRY_EDIT;
  if (editing && (key == GUI_KEY_F1 || key == GUI_KEY_F3)) {
    // F1 and F3 end the editing and then do what they do everywhere else.
    // The entry is drawn plain at once, before a menu covers it.
    focused->state = GUI_TEXTENTRY_NORMAL;
    gui_queue_widget(focused);
    gui_flush_widget_queue();
  }
  if (focused && focused->type == GUI_TEXTENTRY && focused->state == GUI_TEXTENTRY_EDIT) {
    gui_textentry_key(key, focused);  // an entry being edited takes every other key
    gui_queue_widget(focused);
    // Enter that ends a one-line entry's editing is the owner's to act on
    // (a form sent, an address opened), as Enter on a button is.
    if (key == GUI_KEY_ENTER && focused->h == 1 && focused->state == GUI_TEXTENTRY_NORMAL)
      kern_post(gui_ev_button, focused, window->owner);
  } else if (gui_menus.open) {
    gui_redraw_flags |= gui_menu_key(key);
  } else if (key == GUI_KEY_ENTER) {
    if (focused) gui_redraw_flags |= gui_activate(focused);
  } else if (key == GUI_KEY_F1) {
    if (gui_dialog == nullptr) {
      gui_menus.open = gui_last_menu ? gui_last_menu : gui_menus.menus;
      gui_menus.open->selected = 0;
      gui_redraw_flags |= GUI_REDRAW_MENUS;
    }
  } else if (key == GUI_KEY_F3) {
    // The windows behind a dialog stay as they are until it closes.
    if (gui_windows && gui_dialog == nullptr) {
      GuiWindow* back = gui_windows;
      while (back->next) back = back->next;
      gui_window_open(back);
      gui_redraw();
    }
  } else if (key == GUI_KEY_UP) {
    gui_focus_move(GUI_DIR_UP);
  } else if (key == GUI_KEY_DOWN) {
    gui_focus_move(GUI_DIR_DOWN);
  } else if (key == GUI_KEY_LEFT) {
    gui_focus_move(GUI_DIR_LEFT);
  } else if (key == GUI_KEY_RIGHT) {
    gui_focus_move(GUI_DIR_RIGHT);
  } else if (focused && focused->type == GUI_TEXTENTRY && gui_textentry_starts(key)) {
    focused->state = GUI_TEXTENTRY_EDIT;  // typing on a focused entry starts editing with that key
    // As Enter does, the cursor comes back to the text's end first: a cursor
    // left behind the text (a program emptied the buffer) would put the key
    // after a NUL, where it is neither shown nor sent.
    const std::uint16_t n = gui_text_length(focused->text, static_cast<std::uint16_t>(focused->h * focused->len));
    if (focused->xpos > n) focused->xpos = static_cast<std::uint8_t>(n);
    gui_textentry_key(key, focused);
    gui_queue_widget(focused);
  } else {
    // The key code itself travels in the data field.
    kern_post(gui_ev_key, reinterpret_cast<EventData>(static_cast<std::uintptr_t>(key)), window->owner);
  }
  if (gui_redraw_flags & GUI_REDRAW_WIDGETS) gui_flush_widget_queue();
}

void gui_idle_normal() {
  while (kbd_ready()) {
    gui_idle_count = 0;
    gui_normal_key(kbd_read());
  }
  if (gui_redraw_flags & GUI_REDRAW_ALL)
    gui_redraw_all(1, gui_screen_h);
  else if (gui_redraw_flags & GUI_REDRAW_MENUAREA)
    gui_redraw_all(1, static_cast<std::uint8_t>(gui_menu_rows + 1));
  else if (gui_redraw_flags & GUI_REDRAW_MENUS)
    draw_menus(&gui_menus);
  else if (gui_redraw_flags & GUI_REDRAW_WINDOW)
    gui_window_redraw(gui_current_window());
  else if (gui_redraw_flags & GUI_REDRAW_WIDGETS)
    for (std::uint8_t i = 0; i < gui_redraw_count; ++i) gui_widget_redraw(gui_redraw_queue[i]);
  gui_clear_redraw_work();
}

void gui_idle_move() {
  gui_clear_redraw_work();  // the move ends with a full redraw, which covers them
  GuiWindow* front = nullptr;  // the moving window while it is open
  for (GuiWindow* w = gui_windows; w != nullptr; w = w->next)
    if (w == gui_moving) front = w;
  while (gui_mode == GUI_MODE_MOVE && kbd_ready()) {
    gui_idle_count = 0;
    const std::uint16_t key = kbd_read();
    if (key == GUI_KEY_ENTER || key == GUI_KEY_ESCAPE) {
      gui_mode = GUI_MODE_NORMAL;  // keys still waiting stay for the next pass
    } else if (front == nullptr) {
      continue;  // the window was closed meanwhile: only Enter or Escape matter
    } else if (key == GUI_KEY_UP) {
      if (front->y > 0) --front->y;
    } else if (key == GUI_KEY_LEFT) {
      if (front->x > 0) --front->x;
    } else if (key == GUI_KEY_DOWN) {
      // The bottom frame row must stay on the screen.
      if (front->y + front->h + 3 < gui_screen_h) ++front->y;
    } else if (key == GUI_KEY_RIGHT) {
      // The right frame column must stay on the screen.
      if (front->x + front->w + 2 < gui_screen_w) ++front->x;
    } else {
      continue;  // read and ignored
    }
    gui_redraw_flags |= GUI_REDRAW_ALL;
  }
  if (gui_redraw_flags & GUI_REDRAW_ALL) gui_redraw_all(1, gui_screen_h);
  gui_clear_redraw_work();
}

}  // namespace

GuiWindow* gui_current_window() {
  if (gui_dialog) return gui_dialog;
  if (gui_windows) return gui_windows;
  return &gui_desktop_window;
}

void gui_event(EventNumber event, EventData data) {
  if (event != gui_ev_tick) return;
  if (gui_mode == GUI_MODE_NORMAL && ++gui_idle_count >= GUI_SAVER_TICKS) {
    gui_mode = GUI_MODE_SAVER;
    gui_idle_count = 0;
    draw_saver();  // a blank screen that says how to come back, not a frozen picture
  }
  kern_set_timer(gui_ev_tick, data, GUI_TICK_PERIOD);
}

void gui_idle() {
  gui_menu_rows = gui_menus.open ? gui_menus.open->nitems : 0;
  if (gui_mode == GUI_MODE_SAVER) {
    if (!kbd_ready()) return;
    // The key that ends the saver only wakes: the user could not see what it
    // would have chosen.
    kbd_read();
    gui_mode = GUI_MODE_NORMAL;
    draw_init();
    gui_redraw();
    return;
  }
  if (gui_mode == GUI_MODE_NORMAL)
    gui_idle_normal();
  else if (gui_mode == GUI_MODE_MOVE)
    gui_idle_move();
}

namespace {

// The focus ring's neighbour of `widget`: with `forward` the widget added just
// after it, wrapping to the one added first; otherwise the one added just
// before, wrapping to the one added last. Null when `widget` is not listed.
GuiWidget* gui_focus_neighbour(GuiWindow* window, GuiWidget* widget, bool forward) {
  if (!forward) return widget->next ? widget->next : window->active;
  GuiWidget* candidate = window->active;
  if (candidate == widget) {
    while (candidate->next) candidate = candidate->next;
    return candidate;
  }
  while (candidate && candidate->next != widget) candidate = candidate->next;
  return candidate;
}

// A link whose text wraps is one hyperlink per row, added in a row with the
// same address: the rows after its first are no focus stops of their own.
bool gui_link_goes_on(const GuiWidget* widget) {
  const GuiWidget* before = widget->next;
  return widget->type == GUI_HYPERLINK && widget->url != nullptr && before != nullptr &&
         before->type == GUI_HYPERLINK && before->url == widget->url;
}

}  // namespace

void gui_focus_move(std::uint8_t direction) {
  GuiWindow* window = gui_current_window();
  GuiWidget* focused = window->focused;
  if (focused == nullptr) return;
  gui_queue_widget(focused);  // it loses its highlight

  // Up and Left go back, Down and Right forward; a link's further rows are
  // passed over, so that each link is one stop whichever way the focus goes.
  const bool forward = (direction & 1) != 0;
  GuiWidget* candidate = gui_focus_neighbour(window, focused, forward);
  while (candidate != nullptr && candidate != focused && gui_link_goes_on(candidate))
    candidate = gui_focus_neighbour(window, candidate, forward);
  if (candidate == focused || candidate == nullptr) return;  // null: the focused widget is not in the list
  window->focused = candidate;
  if (candidate->type == GUI_HYPERLINK)
    kern_post(gui_ev_link_select, candidate, window->owner);
  else if (focused->type == GUI_HYPERLINK)
    kern_post(gui_ev_link_select, nullptr, window->owner);  // the focus left the links
  if (candidate->type == GUI_BUTTON) kern_post(gui_ev_button_select, candidate, window->owner);
  gui_queue_widget(candidate);
}

std::uint8_t gui_activate(GuiWidget* widget) {
  GuiWindow* front = gui_windows;
  switch (widget->type) {
    case GUI_BUTTON:
      if (front && widget == &front->close_button) {
        gui_window_close(front);
        return GUI_REDRAW_ALL;
      }
      if (front && widget == &front->title_button) {
        gui_mode = GUI_MODE_MOVE;
        gui_moving = front;
        return 0;
      }
      kern_post(gui_ev_button, widget, widget->window ? widget->window->owner : KERN_BROADCAST);
      return 0;
    case GUI_ICON:
      kern_post(gui_ev_button, widget, widget->owner);
      return 0;
    case GUI_HYPERLINK:
      kern_post(gui_ev_link_activate, widget, KERN_BROADCAST);
      return 0;
    case GUI_TEXTENTRY: {
      widget->state = GUI_TEXTENTRY_EDIT;
      const std::uint16_t len = gui_text_length(widget->text, static_cast<std::uint16_t>(widget->h * widget->len));
      if (widget->xpos > len) widget->xpos = static_cast<std::uint8_t>(len);
      gui_queue_widget(widget);
      return GUI_REDRAW_WIDGETS;
    }
    default:
      return 0;
  }
}
