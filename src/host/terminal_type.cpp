// Apart from terminal.cpp: term.h defines macros (lines, columns, ...) that
// would clash with ordinary names there.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal.h"

bool host_terminal_usable(std::string* error) {
  int result = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &result) != OK) {
    const char* name = std::getenv("TERM");
    *error = std::string("cannot use the terminal type '") + (name ? name : "") + "' (is TERM set?)";
    return false;
  }
  del_curterm(cur_term);
  return true;
}
