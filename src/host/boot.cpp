// The program's entry on Linux: the command line, then the machine's power-on.
// The terminal is taken over later, when the main loop first reaches the
// machine (host_machine_service and host_machine_halt).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/ca_anchors.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/dos_setup.h"
#include "host/machine.h"
#include "host/options.h"
#include "host/random.h"
#include "host/serial/com1.h"
#include "host/signals.h"
#include "host/start_settings.h"
#include "host/terminal.h"
#include "pc/bios_data.h"
#include "pc/board.h"
#include "pc/console.h"
#include "pc/entropy.h"

namespace {
constexpr int HOST_EXIT_NO_TERMINAL = 1;
constexpr int HOST_EXIT_NO_LINE = 1;
constexpr int HOST_EXIT_NO_SETTINGS = 1;
constexpr std::uint8_t HOST_VIDEO_MODE = 3;  // 80 x 25 colour text
}

bool pc_boot(int argc, char** argv, int* exit_code) {
  const char* program = argc > 0 ? argv[0] : "pelorax";
  HostOptions options;
  std::string error;
  switch (host_parse_options(argc, argv, &options, &error)) {
    case HostParseOutcome::help:
      std::fputs(host_usage(program).c_str(), stdout);
      *exit_code = 0;
      return false;
    case HostParseOutcome::error:
      std::fprintf(stderr, "pelorax: %s\nTry '%s --help' for more information.\n", error.c_str(), program);
      *exit_code = HOST_EXIT_USAGE;
      return false;
    case HostParseOutcome::run:
      break;
  }
  // The certificates first: a file that does not read is said before the
  // terminal is taken over.
  for (const std::string& path : options.ca_files) {
    if (!host_ca_add_file(path, &error)) {
      std::fprintf(stderr, "pelorax: --ca-file: %s\n", error.c_str());
      *exit_code = HOST_EXIT_NO_SETTINGS;
      return false;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("pelorax: needs a terminal: standard input and output must both be one\n", stderr);
    *exit_code = HOST_EXIT_NO_TERMINAL;
    return false;
  }
  if (!host_terminal_usable(&error)) {
    std::fprintf(stderr, "pelorax: %s\n", error.c_str());
    *exit_code = HOST_EXIT_NO_TERMINAL;
    return false;
  }
  host_clock_start();
  host_dos_setup();
  if (!host_start_settings(options, &error)) {
    std::fprintf(stderr, "pelorax: %s\n", error.c_str());
    *exit_code = HOST_EXIT_NO_SETTINGS;
    return false;
  }
  pc_console_set_hook(host_console_write);
  pc_entropy_attach(host_random_fill);
  pc_power_on(PcConfig{HOST_VIDEO_MODE, PC_CRT_PORT_COLOUR, 0, 0}, PcBoard{host_machine_service, host_machine_halt});
  // The line is opened before anything is drawn, so that a missing device or a
  // refused permission is said plainly and ends the program.
  // From here on the program leaves things outside itself (the pty's link),
  // which every way out removes; the line's later news goes to the terminal.
  host_signals_install();
  host_line_set_reporter(host_terminal_note);
  std::string notice;
  if (!host_com1_open(options.com1, options.line_speed, &notice, &error)) {
    std::fprintf(stderr, "pelorax: COM1: %s\n", error.c_str());
    *exit_code = HOST_EXIT_NO_LINE;
    return false;
  }
  host_com1()->cslip = options.cslip;
  if (!notice.empty()) std::printf("pelorax: %s\n", notice.c_str());
  std::fflush(stdout);
  return true;
}
