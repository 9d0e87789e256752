// The e-mail client's process and its window: composing, the confirmation
// dialog that anything discarding the message asks first, the menu, and the
// status line that tells how sending went.
#include "apps/email/mail.h"
#include "apps/email/mail_inbox.h"
#include "apps/email/mail_parts.h"
#include "gui/gui.h"
#include "kernel/text.h"
#include "net/dns/dns.h"

GuiWindow mail_window, mail_dialog;
GuiWidget mail_status, mail_to_entry;
char mail_to[MAIL_FIELD_LEN + 1];
char mail_cc[MAIL_FIELD_LEN + 1];
char mail_subject[MAIL_SUBJECT_LEN + 1];

namespace {

// Wide enough for the text area's 36 columns between its bars.
constexpr std::uint8_t MAIL_WINDOW_W = MAIL_TEXT_COLUMNS + 2, MAIL_WINDOW_H = 22;
constexpr std::uint8_t MAIL_DIALOG_W = 26, MAIL_DIALOG_H = 6;
constexpr std::uint8_t MAIL_MESSAGE_ROWS = 6;
static_assert(MAIL_MESSAGE_ROWS == POP3_LIST_MAX, "a row for each message listed");
constexpr std::uint8_t MAIL_ROW_LABEL_W = 33;
constexpr std::uint8_t MAIL_ENTRY_W = 28;
constexpr std::uint8_t MAIL_BUTTONS_ROW = 20;

Process mail_process{nullptr, 0, "E-mail client", nullptr, mail_event_handler};
EventNumber mail_ev_watch;  // the sending dialogue's watch, every few seconds
bool mail_watching;         // its timer is set

GuiMenu mail_menu;
std::uint8_t mail_item_setup, mail_item_open, mail_item_refusals;

GuiWidget mail_check_button, mail_new_button, mail_upper_rule;
GuiWidget mail_row_buttons[MAIL_MESSAGE_ROWS], mail_row_labels[MAIL_MESSAGE_ROWS];
GuiWidget mail_to_label, mail_cc_label, mail_subject_label;
GuiWidget mail_cc_entry, mail_subject_entry, mail_text_entry, mail_send_button, mail_erase_button;
GuiWidget mail_really_label, mail_lost_label, mail_yes_button, mail_no_button;
char mail_status_text[MAIL_STATUS_WIDTH + 1];  // a status with a reply's code

// What "Yes" in the dialog discards the message for, or deletes.
enum MailAsking : std::uint8_t { MAIL_ASKING_ERASE, MAIL_ASKING_NEW, MAIL_ASKING_DELETE };
MailAsking mail_asking;

constexpr std::uint8_t B = GUI_BUTTON, L = GUI_LABEL, E = GUI_TEXTENTRY;
const GuiPlace mail_fixed_places[] = {
    {&mail_check_button, B, 0, 0, 10, 0, 0, "Check mail"},
    {&mail_new_button, B, MAIL_WINDOW_W - 10, 0, 8, 0, 0, "New mail"},
    {&mail_upper_rule, GUI_SEPARATOR, 0, 7, MAIL_WINDOW_W, 0, 0, nullptr},
    {&mail_status, L, 0, MAIL_WINDOW_H - 1, MAIL_STATUS_WIDTH, 1, 0, ""},
};
const GuiPlace mail_compose_places[] = {
    {&mail_to_label, L, 0, 8, 3, 1, 0, "To:"},
    {&mail_cc_label, L, 0, 9, 3, 1, 0, "Cc:"},
    {&mail_subject_label, L, 0, 10, 8, 1, 0, "Subject:"},
    {&mail_to_entry, E, 8, 8, MAIL_ENTRY_W, 1, MAIL_FIELD_LEN, mail_to},
    {&mail_cc_entry, E, 8, 9, MAIL_ENTRY_W, 1, MAIL_FIELD_LEN, mail_cc},
    {&mail_subject_entry, E, 8, 10, MAIL_ENTRY_W, 1, MAIL_SUBJECT_LEN, mail_subject},
    {&mail_text_entry, E, 0, 11, MAIL_TEXT_COLUMNS, MAIL_TEXT_ROWS, MAIL_TEXT_COLUMNS, mail_view},
    {&mail_send_button, B, 0, MAIL_BUTTONS_ROW, 4, 0, 0, "Send"},
    {&mail_erase_button, B, MAIL_WINDOW_W - 7, MAIL_BUTTONS_ROW, 5, 0, 0, "Erase"},
};
const GuiPlace mail_dialog_places[] = {
    {&mail_really_label, L, 2, 1, 22, 1, 0, "Really cancel message?"},
    {&mail_lost_label, L, 0, 2, 26, 1, 0, "All contents will be lost."},
    {&mail_yes_button, B, 4, 4, 3, 0, 0, "Yes"},
    {&mail_no_button, B, 18, 4, 2, 0, 0, "No"},
};

// The count is deduced from the array, so a table and its length cannot disagree.
template <std::uint8_t N>
void mail_add(GuiWindow* window, const GuiPlace (&places)[N]) {
  gui_widgets_place(window, places, N);
}

void mail_build_window() {
  gui_window_new(&mail_window, MAIL_WINDOW_W, MAIL_WINDOW_H, "E-mail");
  mail_window.x = 1;
  mail_window.y = 0;
  mail_add(&mail_window, mail_fixed_places);
  mail_window.focused = &mail_check_button;
  for (std::uint8_t i = 0; i < MAIL_MESSAGE_ROWS; ++i) {
    const auto row = static_cast<std::uint8_t>(i + 1);
    const GuiPlace places[] = {
        {&mail_row_buttons[i], B, 0, row, 1, 0, 0, " "},
        {&mail_row_labels[i], L, 3, row, MAIL_ROW_LABEL_W, 1, 0, mail_row_text(i)},
    };
    mail_add(&mail_window, places);
  }
}

void mail_blank_text() { mail_editor_clear(&mail_text_entry); }

// The composer, with a blank text or with the one it held before a message was read.
void mail_add_compose(bool blank = true) {
  mail_add(&mail_window, mail_compose_places);
  mail_text_entry.keys = mail_editor_key;
  GuiWidget* const fields[] = {&mail_to_entry, &mail_cc_entry, &mail_subject_entry};
  for (GuiWidget* field : fields) field->keys = mail_field_key;
  mail_window.focused = &mail_to_entry;
  if (blank) mail_blank_text();
}

void mail_show_window() {
  gui_window_open(&mail_window);
  gui_window_redraw(&mail_window);
}

void mail_rebuild(bool blank = true) {
  gui_window_close(&mail_window);
  mail_build_window();
  mail_add_compose(blank);
  mail_show_window();
}

// The composer again in the reading view's place; its draft is as it was.
void mail_stop_reading() {
  pop3_client_drop();
  mail_reading_hide();
  mail_rebuild(false);
  gui_redraw();
}

// A message row's button: the message is read into the text area's place.
void mail_read_row(std::uint8_t row) {
  if (row >= pop3_client_listed()) return;
  if (pop3_client_busy() && !mail_reading_shown()) {
    mail_set_status("Still checking mail...");
    return;
  }
  pop3_client_drop();
  gui_window_close(&mail_window);
  mail_build_window();
  mail_reading_add(&mail_window, row);
  mail_show_window();
  gui_redraw();  // the whole window anew: the composer's cells go
  pop3_client_start(POP3_JOB_READ, pop3_client_number(row));
}

// "Yes": the message is gone, the addresses and the subject with it.
void mail_erase() {
  GuiWidget* entries[] = {&mail_to_entry, &mail_cc_entry, &mail_subject_entry};
  for (GuiWidget* entry : entries) {
    char* text = const_cast<char*>(entry->text);
    for (std::uint16_t i = 0; i <= entry->len; ++i) text[i] = '\0';
    entry->xpos = entry->ypos = 0;
    entry->state = GUI_TEXTENTRY_NORMAL;
  }
  mail_blank_text();
  mail_text_entry.state = GUI_TEXTENTRY_NORMAL;
  mail_window.focused = &mail_to_entry;
  mail_status.text = "";  // what it told was about the message that is gone
}

bool mail_composer_holds_anything() {
  const char* fields[] = {mail_to, mail_cc, mail_subject};
  for (const char* field : fields)
    if (field[0] != '\0') return true;
  for (std::uint16_t i = 0; i < mail_body_len; ++i)
    if (mail_body[i] != ' ' && mail_body[i] != '\n') return true;
  return false;
}

// The question before anything is discarded, always with the focus on "No",
// so that a reflex Enter keeps the message.
void mail_ask(MailAsking asking) {
  mail_asking = asking;
  const bool deleting = asking == MAIL_ASKING_DELETE;
  mail_really_label.text = deleting ? "Delete this message?" : "Really cancel message?";
  mail_lost_label.text = deleting ? "The server removes it." : "All contents will be lost.";
  mail_dialog.focused = &mail_no_button;
  gui_dialog_open(&mail_dialog);
  gui_redraw();
}

// A button that would start another dialogue with the incoming server or
// leave the message being deleted.
bool mail_leaves_deletion(EventData data) {
  if (data == &mail_check_button || data == &mail_new_button || data == &mail_delete_button) return true;
  for (const GuiWidget& row : mail_row_buttons)
    if (data == &row) return true;
  return false;
}

void mail_on_button(EventData data) {
  if (mail_leaves_deletion(data) && pop3_client_deleting()) {
    mail_set_status("Still deleting...");  // told only when the server has answered
    return;
  }
  const bool discards = data == &mail_new_button || data == &mail_erase_button;
  if (discards && mail_sending()) {
    mail_set_status("Still sending...");  // the message stays as it goes out
    return;
  }
  if (data == &mail_new_button && mail_reading_shown()) {
    mail_stop_reading();
  } else if (data == &mail_new_button) {
    if (mail_composer_holds_anything())
      mail_ask(MAIL_ASKING_NEW);
    else
      mail_rebuild();
  } else if (data == &mail_check_button) {
    // A new list may number the messages anew: the message being read goes,
    // so that Delete can never name another.
    if (mail_reading_shown()) {
      mail_stop_reading();
      mail_window.focused = &mail_check_button;
    }
    pop3_client_start(POP3_JOB_LIST, 0);
  } else if (data == &mail_send_button) {
    // A check over TLS has the one secure connection until it is done.
    if (pop3_client_busy())
      mail_set_status("Still checking mail...");
    else
      mail_send_begin();
  } else if (data == &mail_down_button) {
    mail_reading_down();
  } else if (data == &mail_delete_button) {
    mail_ask(MAIL_ASKING_DELETE);
  } else if (data == &mail_erase_button) {
    mail_ask(MAIL_ASKING_ERASE);
  } else if (data == &mail_no_button) {
    gui_dialog_close();
    gui_redraw();
  } else if (data == &mail_yes_button && mail_asking == MAIL_ASKING_DELETE) {
    gui_dialog_close();
    gui_redraw();
    // The reading ends; the deletion is its own dialogue, told when the
    // server has confirmed it.
    pop3_client_drop();
    pop3_client_start(POP3_JOB_DELETE, pop3_client_number(mail_reading_row()));
  } else if (data == &mail_yes_button) {
    gui_dialog_close();
    mail_erase();
    if (mail_asking == MAIL_ASKING_NEW) mail_rebuild();
    gui_redraw();
  } else if (data == &mail_setup_ok) {
    mail_apply_setup();
    gui_window_close(&mail_setup_window);
    gui_window_open(&mail_window);
    gui_redraw();
  }
  for (std::uint8_t i = 0; i < MAIL_MESSAGE_ROWS; ++i)
    if (data == &mail_row_buttons[i]) mail_read_row(i);
}

// The address the status names, in the screen's characters: what is not
// ASCII shows as '?'.
void mail_put_shown(MailWriter* w, const char* address, std::uint16_t most) {
  for (std::uint16_t i = 0; address[i] != '\0' && i < most; ++i) {
    const auto c = static_cast<std::uint8_t>(address[i]);
    mail_put_byte(w, c < 0x80 ? c : '?');
  }
}

// "Message rejected (550 5.1.1 no such user)": the text, the reply's three
// digits and as much of the server's own text as the line holds; all of it
// is in the list of refusals.
const char* mail_with_code(const char* text, std::uint16_t code, const char* server_text) {
  MailWriter w{reinterpret_cast<std::uint8_t*>(mail_status_text), MAIL_STATUS_WIDTH, 0};
  mail_put(&w, text);
  mail_put(&w, " (");
  mail_put_number(&w, code, 3);
  // The line is short: an enhanced status code ("5.1.1 ") gives way to the
  // words after it.
  const char* words = server_text;
  if (words[0] >= '2' && words[0] <= '5' && words[1] == '.') {
    const char* p = words;
    while ((*p >= '0' && *p <= '9') || *p == '.') ++p;
    if (*p == ' ') words = p + 1;
  }
  if (words[0] != '\0' && w.length + 2 < MAIL_STATUS_WIDTH) {
    mail_put(&w, " ");
    mail_put_shown(&w, words, static_cast<std::uint16_t>(MAIL_STATUS_WIDTH - 1 - w.length));  // and ")"
    while (w.length > 0 && w.out[w.length - 1] == ' ') --w.length;
  }
  mail_put(&w, ")");
  mail_status_text[w.length] = '\0';
  return mail_status_text;
}

// "Not sent to x@elsewhere.org (550)", or "Not sent to x@else.org +2 more
// (550)": the first address cut so that the count and the code show.
const char* mail_not_sent(const char* address, std::uint16_t code) {
  constexpr char lead[] = "Not sent to ";
  const std::uint16_t others = mail_refused_count() > 1 ? static_cast<std::uint16_t>(mail_refused_count() - 1) : 0;
  char more[TEXT_DECIMAL_SIZE + sizeof " + more"];
  MailWriter m{reinterpret_cast<std::uint8_t*>(more), sizeof more - 1, 0};
  if (others != 0) {
    mail_put(&m, " +");
    mail_put_number(&m, others, 1);
    mail_put(&m, " more");
  }
  more[m.length] = '\0';
  constexpr std::uint8_t code_part = sizeof " (550)" - 1;
  MailWriter w{reinterpret_cast<std::uint8_t*>(mail_status_text), MAIL_STATUS_WIDTH, 0};
  mail_put(&w, lead);
  mail_put_shown(&w, address, static_cast<std::uint16_t>(MAIL_STATUS_WIDTH - (sizeof lead - 1) - code_part - m.length));
  mail_put(&w, more);
  mail_put(&w, " (");
  mail_put_number(&w, code, 3);
  mail_put(&w, ")");
  mail_status_text[w.length] = '\0';
  return mail_status_text;
}

// A refusal of the message itself goes into the list, unless its recipients'
// refusals are there already.
const char* mail_refusal_status(const char* text, std::uint16_t code) {
  mail_refusal_of_message(code, smtp_state.reply.text);
  return mail_with_code(text, code, smtp_state.reply.text);
}

}  // namespace

void mail_deleted() {
  pop3_client_forget(mail_reading_row());
  mail_rows_fill();
  mail_stop_reading();
}

void mail_watch_sending() {
  // At most one timer is outstanding. If setting it fails, the flag stays false and a later call
  // tries again.
  if (!mail_watching) mail_watching = kern_set_timer(mail_ev_watch, nullptr, SMTP_WATCH_TICKS) == 0;
}

void mail_set_status(const char* text) {
  // Only the pointer is kept, so the text must outlive the call: a literal or a static buffer, not
  // a local array.
  mail_status.text = text;
  gui_window_redraw(&mail_window);
}

void smtp_report(std::uint8_t outcome, std::uint16_t code) {
  switch (outcome) {
    case SMTP_OUTCOME_DONE: mail_set_status("SMTP done"); break;
    case SMTP_OUTCOME_REJECTED: mail_set_status(mail_refusal_status("Message rejected", code)); break;
    case SMTP_OUTCOME_DEFERRED: mail_set_status(mail_refusal_status("Try again later", code)); break;
    case SMTP_OUTCOME_REFUSED: mail_set_status("Connection refused"); break;
    case SMTP_OUTCOME_NO_ANSWER: mail_set_status("No answer from server"); break;
    case SMTP_OUTCOME_CLOSED: mail_set_status("Server closed the connection"); break;
    case SMTP_OUTCOME_PARTIAL: mail_set_status(mail_not_sent(smtp_state.refused, code)); break;
    case SMTP_OUTCOME_ADDRESS: mail_set_status(mail_utf8_address_status()); break;
    default: {
      const char* secured = mail_submission_status(outcome, code);
      mail_set_status(secured != nullptr ? secured : "Sending failed.");
      break;
    }
  }
}

namespace {
// Everything the client keeps, as it is before the first start.
void mail_reset() {
  char* const texts[] = {mail_to, mail_cc, mail_subject, mail_sender, mail_server_text,
                         mail_incoming, mail_username, mail_password};
  for (char* text : texts) text[0] = 0;
  mail_body_len = 0;
  for (char& c : mail_view) c = 0;
  for (char& c : mail_status_text) c = 0;
  for (std::uint8_t i = 0; i < MAIL_MESSAGE_ROWS; ++i) mail_row_text(i)[0] = 0;
  mail_reading_hide();
  pop3_client_reset();
  mail_watching = false;
  mail_server_reset();
  mail_refusals_clear();
  smtp_state = SmtpState{};
}
}  // namespace

void mail_start() {
  // Not started in this run of the system (the kernel's process list is the
  // one record of that): start from nothing.
  if (!kern_started(&mail_process)) {
    mail_reset();
    kern_start(&mail_process);  // the windows and the listeners are the new process's
    gui_dialog_new(&mail_dialog, MAIL_DIALOG_W, MAIL_DIALOG_H);
    mail_add(&mail_dialog, mail_dialog_places);
    mail_dialog.focused = &mail_no_button;
    mail_setup_build();
    mail_refusals_build();
    mail_build_window();
    mail_add_compose();
    gui_menu_new(&mail_menu, "E-mail");
    mail_item_setup = gui_menu_add_item(&mail_menu, "Setup");
    mail_item_open = gui_menu_add_item(&mail_menu, "Open");
    mail_item_refusals = gui_menu_add_item(&mail_menu, "Refusals");
    gui_menu_add(&mail_menu);
    kern_listen(gui_ev_button);
    kern_listen(gui_ev_menu);
    kern_listen(dns_ev_found);
    kern_listen(gui_ev_key);
    mail_ev_watch = kern_alloc_event();
    kern_listen(mail_ev_watch);
    gui_window_open(&mail_setup_window);  // the first start shows the setup
    return;
  }
  gui_window_open(&mail_window);
}

void mail_event_handler(EventNumber event, EventData data) {
  if (event == gui_ev_button) {
    mail_on_button(data);
  } else if (event == gui_ev_menu) {
    if (data != &mail_menu) return;  // menu events reach every listener
    if (mail_menu.selected == mail_item_open)
      gui_window_open(&mail_window);
    else if (mail_menu.selected == mail_item_setup)
      gui_window_open(&mail_setup_window);
    else if (mail_menu.selected == mail_item_refusals)
      mail_refusals_open();
    gui_redraw();
  } else if (event == gui_ev_key) {
    // Tab moves on as Down does, in the client's windows; an entry being
    // edited takes it itself (mail_field_key).
    const auto key = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data));
    const bool ours = gui_windows == &mail_window || gui_windows == &mail_setup_window;
    if (key == GUI_KEY_TAB && ours && gui_dialog == nullptr) gui_focus_move(GUI_DIR_DOWN);
    if (key == GUI_KEY_PAGE_DOWN && gui_windows == &mail_window && gui_dialog == nullptr) mail_reading_down();
  } else if (event == dns_ev_found) {
    mail_on_found(static_cast<const char*>(data));
    pop3_client_on_found(static_cast<const char*>(data));
  } else if (event == mail_ev_watch) {
    mail_watching = false;
    if (smtp_watch()) mail_watch_sending();
  }
}
