// Apart from terminal.cpp: term.h defines macros (lines, columns, ...) that
// would clash with ordinary names there.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/terminal.h"

bool host_terminal_usable(std::string* error) {
  int result = 0;
  const char* name = std::getenv("TERM");
  const std::string type = name ? name : "";
  if (setupterm(nullptr, STDOUT_FILENO, &result) != OK) {
    *error = "cannot use the terminal type '" + type + "' (is TERM set?)";
    return false;
  }
  // The screen is drawn cell by cell: a terminal that cannot move its cursor
  // (such as TERM=dumb) would show nothing at all.
  const char* move = tigetstr("cup");
  const bool can_move = move != nullptr && move != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!can_move) {
    *error = "the terminal type '" + type + "' cannot show the screen: it cannot move its cursor";
    return false;
  }
  return true;
}
