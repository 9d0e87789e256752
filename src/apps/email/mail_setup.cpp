// The setup window: the sender, the outgoing server (host, host:587 or
// host:465), the incoming server, and the user name and password that the
// secured servers are logged in to with.
#include "apps/email/mail_parts.h"
#include "gui/gui.h"

GuiWindow mail_setup_window;
GuiWidget mail_setup_ok, mail_password_entry;
char mail_sender[MAIL_SETUP_LEN + 1];
char mail_server_text[MAIL_SETUP_LEN + 1];
char mail_password[MAIL_SETUP_LEN + 1];
char mail_incoming[MAIL_SETUP_LEN + 1];
char mail_username[MAIL_SETUP_LEN + 1];

namespace {

constexpr std::uint8_t MAIL_SETUP_W = 28, MAIL_SETUP_H = 16;
constexpr std::uint8_t MAIL_SETUP_X = 5, MAIL_SETUP_Y = 3;
constexpr std::uint8_t MAIL_SETUP_ENTRY_W = 25;
constexpr char MAIL_PASSWORD_MASK = '*';

GuiWidget mail_sender_label, mail_server_label, mail_incoming_label, mail_username_label, mail_password_label;
GuiWidget mail_sender_entry, mail_server_entry, mail_incoming_entry, mail_username_entry;

constexpr std::uint8_t E = GUI_TEXTENTRY, L = GUI_LABEL;
const GuiPlace mail_setup_places[] = {
    {&mail_sender_label, L, 0, 0, 25, 1, 0, "Name and e-mail address"},
    {&mail_sender_entry, E, 0, 1, MAIL_SETUP_ENTRY_W, 1, MAIL_SETUP_LEN, mail_sender},
    {&mail_server_label, L, 0, 3, 20, 1, 0, "Outgoing mailserver"},
    {&mail_server_entry, E, 0, 4, MAIL_SETUP_ENTRY_W, 1, MAIL_SETUP_LEN, mail_server_text},
    {&mail_incoming_label, L, 0, 6, 20, 1, 0, "Incoming mailserver"},
    {&mail_incoming_entry, E, 0, 7, MAIL_SETUP_ENTRY_W, 1, MAIL_SETUP_LEN, mail_incoming},
    {&mail_username_label, L, 0, 9, 20, 1, 0, "Mailserver username"},
    {&mail_username_entry, E, 0, 10, MAIL_SETUP_ENTRY_W, 1, MAIL_SETUP_LEN, mail_username},
    {&mail_password_label, L, 0, 12, 20, 1, 0, "Mailserver password"},
    {&mail_password_entry, E, 0, 13, MAIL_SETUP_ENTRY_W, 1, MAIL_SETUP_LEN, mail_password},
    {&mail_setup_ok, GUI_BUTTON, 24, 15, 2, 0, 0, "Ok"},
};

}  // namespace

void mail_setup_build() {
  gui_window_new(&mail_setup_window, MAIL_SETUP_W, MAIL_SETUP_H, "E-mail setup");
  mail_setup_window.x = MAIL_SETUP_X;
  mail_setup_window.y = MAIL_SETUP_Y;
  gui_widgets_place(&mail_setup_window, mail_setup_places, sizeof mail_setup_places / sizeof mail_setup_places[0]);
  mail_password_entry.mask = MAIL_PASSWORD_MASK;
  GuiWidget* const entries[] = {&mail_sender_entry, &mail_server_entry, &mail_incoming_entry, &mail_username_entry,
                                &mail_password_entry};
  for (GuiWidget* entry : entries) entry->keys = mail_field_key;
  mail_setup_window.focused = &mail_sender_entry;
}

// The server text ends at its first space, for good (a comment after the
// address is gone); the cursor stays within what remains. A leading space,
// or a port written after a space ("10.0.0.1 2525"), stays, for Send to say
// what is wrong: cut, it would lose the server or dial another port.
void mail_apply_setup() {
  const char* text = mail_server_text;
  if (text[0] == ' ') return;
  std::uint8_t space = 0;
  while (text[space] != '\0' && text[space] != ' ') ++space;
  std::uint8_t after = space;
  while (text[after] == ' ') ++after;
  std::uint8_t digits = after;
  while (text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits > after && (text[digits] == '\0' || text[digits] == ' ')) return;
  gui_entry_cut_at_space(&mail_server_entry);
}
