#include "host/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/attributes.h"
#include "host/cp437.h"
#include "host/display.h"

namespace {

constexpr int HOST_ESCDELAY_MS = 25;  // ncurses' wait for the rest of a key's sequence
constexpr int HOST_RESTORE_MAX = 256;

SCREEN* host_screen;
volatile sig_atomic_t host_terminal_active;
termios host_saved_modes;
char host_restore_string[HOST_RESTORE_MAX];
std::size_t host_restore_length;

bool host_too_small;
bool host_cursor_shown;
HostColours host_colours;
short host_pairs[16][8];  // curses foreground, background: pair number, 0 = not yet made
short host_next_pair;

// Per code page 437 byte: the Unicode glyph, or 0 where the terminal shows the
// fallback instead (no UTF-8, or a glyph the terminal would not draw one cell wide).
wchar_t host_wide_glyph[256];
chtype host_narrow_glyph[256];

HostScreen host_screen_now;
HostScreenChanges host_changes;

chtype host_acs_character(HostAcs acs) {
  switch (acs) {
    case HostAcs::hline: return ACS_HLINE;
    case HostAcs::vline: return ACS_VLINE;
    case HostAcs::ulcorner: return ACS_ULCORNER;
    case HostAcs::urcorner: return ACS_URCORNER;
    case HostAcs::llcorner: return ACS_LLCORNER;
    case HostAcs::lrcorner: return ACS_LRCORNER;
    case HostAcs::ltee: return ACS_LTEE;
    case HostAcs::rtee: return ACS_RTEE;
    case HostAcs::ttee: return ACS_TTEE;
    case HostAcs::btee: return ACS_BTEE;
    case HostAcs::plus: return ACS_PLUS;
    case HostAcs::ckboard: return ACS_CKBOARD;
    case HostAcs::block: return ACS_BLOCK;
    case HostAcs::diamond: return ACS_DIAMOND;
    case HostAcs::bullet: return ACS_BULLET;
    case HostAcs::degree: return ACS_DEGREE;
    case HostAcs::plminus: return ACS_PLMINUS;
    case HostAcs::larrow: return ACS_LARROW;
    case HostAcs::rarrow: return ACS_RARROW;
    case HostAcs::uarrow: return ACS_UARROW;
    case HostAcs::darrow: return ACS_DARROW;
    case HostAcs::lequal: return ACS_LEQUAL;
    case HostAcs::gequal: return ACS_GEQUAL;
    case HostAcs::pi: return ACS_PI;
    case HostAcs::sterling: return ACS_STERLING;
    case HostAcs::none: break;
  }
  return ' ';
}

void host_make_glyphs(bool utf8) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const auto glyph = static_cast<wchar_t>(host_cp437_glyph(byte));
    host_wide_glyph[code] = utf8 && wcwidth(glyph) == 1 ? glyph : 0;
    const HostFallback fallback = host_cp437_fallback(byte);
    host_narrow_glyph[code] = fallback.acs != HostAcs::none ? host_acs_character(fallback.acs)
                                                            : static_cast<chtype>(fallback.ascii);
  }
}

void host_setup_colours() {
  host_colours = HostColours::none;
  if (!has_colors() || start_color() == ERR) return;
  host_colours = COLORS >= 16 ? HostColours::sixteen : COLORS >= 8 ? HostColours::eight : HostColours::none;
  std::memset(host_pairs, 0, sizeof host_pairs);
  host_next_pair = 1;
}

// Pairs are made as attributes first appear: the desktop uses only a few, and a
// terminal may offer as few as 64.
short host_pair(std::uint8_t fg, std::uint8_t bg) {
  short& pair = host_pairs[fg & 15][bg & 7];
  if (pair == 0 && host_next_pair < COLOR_PAIRS && init_pair(host_next_pair, fg, bg) == OK) pair = host_next_pair++;
  return pair;
}

void host_append_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (host_restore_length + length > HOST_RESTORE_MAX) return;
  std::memcpy(host_restore_string + host_restore_length, value, length);
  host_restore_length += length;
}

void host_draw_cell(int row, int column, HostCell cell) {
  const HostStyle style = host_style(cell.attribute, host_colours);
  const attr_t attributes = (style.bold ? A_BOLD : A_NORMAL) | (style.reverse ? A_REVERSE : A_NORMAL);
  const short pair = host_colours == HostColours::none ? 0 : host_pair(style.fg, style.bg);
  const std::uint8_t code = style.blank ? ' ' : cell.character;
  if (host_wide_glyph[code] != 0) {
    const wchar_t text[2] = {host_wide_glyph[code], 0};
    cchar_t wide{};
    setcchar(&wide, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &wide);
  } else {
    mvwaddch(stdscr, row, column, host_narrow_glyph[code] | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void host_show_cursor(bool shown) {
  if (shown == host_cursor_shown) return;
  curs_set(shown ? 1 : 0);
  host_cursor_shown = shown;
}

// Too small for the PC's screen: say so, in lines that fit.
void host_draw_size_message(int height, int width) {
  char size_line[64];
  std::snprintf(size_line, sizeof size_line, "this one is %d x %d.", width, height);
  const char* lines[] = {"Pelorax needs a terminal of at least 80 x 25;", size_line, "",
                         "Make it larger, or press Ctrl-\\ to leave."};
  int row = height > 4 ? (height - 4) / 2 : 0;
  for (const char* line : lines) {
    // Long lines are cut at spaces into pieces as wide as the terminal.
    const char* rest = line;
    do {
      int length = static_cast<int>(std::strlen(rest));
      if (length > width) {
        int cut = width;
        while (cut > 0 && rest[cut] != ' ') --cut;
        length = cut > 0 ? cut : width;
      }
      if (row < height) mvwaddnstr(stdscr, row, 0, rest, length);
      ++row;
      rest += length;
      while (*rest == ' ') ++rest;
    } while (*rest != '\0');
  }
}

std::string host_note;

// The note on the row under the PC's screen, cut to the terminal's width.
void host_draw_note() {
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  if (host_too_small || height <= HOST_ROWS) return;
  wmove(stdscr, HOST_ROWS, 0);
  wclrtoeol(stdscr);
  mvwaddnstr(stdscr, HOST_ROWS, 0, host_note.c_str(), width);
}

// After the start and each change of size: the PC's screen at the top left, or
// the message when it does not fit.
void host_layout() {
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  host_too_small = height < HOST_ROWS || width < HOST_COLUMNS;
  werase(stdscr);
  host_display_invalidate();
  if (host_too_small) {
    host_show_cursor(false);
    host_draw_size_message(height, width);
    wrefresh(stdscr);
  } else {
    host_draw_note();
    host_terminal_refresh();
  }
}

}  // namespace

bool host_terminal_open(std::string* error) {
  setlocale(LC_ALL, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  tcgetattr(STDIN_FILENO, &host_saved_modes);
  // What the system printed on the console must reach the terminal before
  // ncurses writes past stdio's buffer.
  std::fflush(stdout);
  host_screen = newterm(nullptr, stdout, stdin);
  if (host_screen == nullptr) {
    *error = "cannot take over the terminal";
    return false;
  }
  set_escdelay(HOST_ESCDELAY_MS);
  // raw: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-\ reach the machine as characters.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  curs_set(0);
  host_cursor_shown = false;
  host_setup_colours();
  host_make_glyphs(utf8);
  host_restore_length = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) host_append_capability(name);
  host_terminal_active = 1;
  host_layout();
  return true;
}

void host_terminal_close() {
  if (!host_terminal_active) return;
  host_terminal_active = 0;
  endwin();
}

void host_terminal_emergency_restore() {
  if (!host_terminal_active) return;
  host_terminal_active = 0;
  if (write(STDOUT_FILENO, host_restore_string, host_restore_length) < 0) {
    // Nothing more can be done for a terminal that is gone.
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &host_saved_modes);
}

void host_terminal_note(const std::string& text) {
  host_note = text;
  if (!host_terminal_active || host_too_small) return;
  host_draw_note();
  // The cursor goes back to the PC's at the next refresh.
  host_display_invalidate();
  host_terminal_refresh();
}

void host_terminal_refresh() {
  if (!host_terminal_active || host_too_small) return;
  host_display_capture(&host_screen_now);
  host_display_changes(host_screen_now, &host_changes);
  if (host_changes.count == 0 && !host_changes.cursor_changed) return;
  for (int i = 0; i < host_changes.count; ++i) {
    const HostCellChange& change = host_changes.cells[i];
    host_draw_cell(change.row, change.column, change.cell);
  }
  const HostCursor& cursor = host_screen_now.cursor;
  host_show_cursor(cursor.visible);
  // The terminal's cursor ends where stdscr's is.
  if (cursor.visible) wmove(stdscr, cursor.row, cursor.column);
  wrefresh(stdscr);
}

bool host_terminal_read(HostKeyEvent* event) {
  if (!host_terminal_active) return false;
  for (;;) {
    wint_t key = 0;
    const int result = wget_wch(stdscr, &key);
    if (result == ERR) return false;
    if (result == KEY_CODE_YES && key == KEY_RESIZE) {
      host_layout();
      continue;
    }
    *event = HostKeyEvent{result == KEY_CODE_YES, static_cast<std::uint32_t>(key)};
    return true;
  }
}

int host_terminal_fd() { return STDIN_FILENO; }

bool host_terminal_too_small() { return host_terminal_active && host_too_small; }
