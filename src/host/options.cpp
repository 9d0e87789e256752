#include "host/options.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// The value name decides more than the help text: null makes the parser refuse a value, anything
// else makes it insist on one. An apply function for an option with a value can therefore count on
// a non-null pointer.
struct HostOptionEntry {
  const char* name;        // "--name"
  const char* value_name;  // null for a flag; else the option is written --name=VALUE
  const char* help;
  // Takes the option (with its value, or null for a flag); false with *error
  // set when the value is wrong.
  bool (*apply)(HostOptions* options, const char* value, std::string* error);
};

bool host_apply_help(HostOptions* options, const char*, std::string*) {
  options->help = true;
  return true;
}

// The endpoint parser judges the value and supplies the error text.
bool host_apply_com1(HostOptions* options, const char* value, std::string* error) {
  return host_endpoint_parse(value, &options->com1, error);
}

// A dotted quad, four numbers from 0 to 255.
bool host_take_address(const char* option, const char* value, std::string* target, std::string* error) {
  in_addr parsed{};
  if (inet_pton(AF_INET, value, &parsed) != 1) {
    *error = std::string("option '") + option + "' needs an IPv4 address such as 10.0.2.15, not '" + value + "'";
    return false;
  }
  *target = value;
  return true;
}

// The option's name is passed along only for the error message.
bool host_apply_ip(HostOptions* options, const char* value, std::string* error) {
  return host_take_address("--ip", value, &options->ip, error);
}

bool host_apply_dns(HostOptions* options, const char* value, std::string* error) {
  return host_take_address("--dns", value, &options->dns, error);
}

bool host_apply_ca_file(HostOptions* options, const char* value, std::string* error) {
  if (*value == '\0') {
    *error = "option '--ca-file' needs a file name";
    return false;
  }
  options->ca_files.emplace_back(value);
  return true;
}

bool host_apply_cslip(HostOptions* options, const char*, std::string*) {
  options->cslip = true;
  return true;
}

bool host_apply_fast_line(HostOptions* options, const char*, std::string*) {
  options->line_speed = PC_SERIAL_FULL_SPEED;
  return true;
}

constexpr HostOptionEntry HOST_OPTIONS[] = {
    {"--com1", "ENDPOINT", "what the serial line COM1 leads to (default: user):\n"
     "    user             user-mode networking: the system is 10.0.2.15, this\n"
     "                     computer's loopback is 10.0.2.2, DNS is at 10.0.2.3\n"
     "    tun:NAME         the TUN device NAME, to this computer's kernel (root)\n"
     "    pty              a new pseudo-terminal, whose path is printed\n"
     "    /dev/PATH        a serial device such as /dev/ttyUSB0, at the speed\n"
     "                     the system sets\n"
     "    tcp:HOST:PORT    a TCP connection to HOST:PORT\n"
     "    listen:PORT      a TCP connection from a peer on 127.0.0.1:PORT",
     host_apply_com1},
    {"--ip", "ADDR", "the system's own IP address at start-up (default with\n"
     "                     --com1=user: 10.0.2.15; otherwise none, typed into\n"
     "                     \"TCP/IP conf\")",
     host_apply_ip},
    {"--dns", "ADDR", "the DNS server's address at start-up (default with\n"
     "                     --com1=user: 10.0.2.3; otherwise none)",
     host_apply_dns},
    {"--ca-file", "PEM", "trust the certificates of the PEM file PEM too, beside the\n"
     "                     built-in authorities (a private server's or its CA's)",
     host_apply_ca_file},
    {"--fast-line", nullptr, "move bytes on the serial line as fast as both ends take\n"
     "                     them, not at the speed the system set (9600 baud)",
     host_apply_fast_line},
    {"--cslip", nullptr, "compress the TCP/IP headers on the serial line (CSLIP) from\n"
     "                     the start, both ways; without it the line turns to CSLIP\n"
     "                     when the other end sends compressed headers",
     host_apply_cslip},
    {"--help", nullptr, "show this text and exit", host_apply_help},
};

constexpr const char* HOST_KEYS_TEXT =
    "Keys:\n"
    "  F1                 open and close the menu bar\n"
    "  F3                 bring the back-most window to the front\n"
    "  arrow keys         move the focus, move through the menus, move a window\n"
    "                     that is being moved\n"
    "  Enter              activate the focused button, link or icon, or choose\n"
    "                     the highlighted menu item; on a window's title, start\n"
    "                     moving the window (Enter or Esc ends the move)\n"
    "  typing             edits the focused text entry (Backspace and Delete\n"
    "                     delete, Home and End move, Esc or Enter ends)\n"
    "  Page Down, Page Up the web browser's next screen, the one before\n"
    "  Home, End          the web browser's first screen, its last (read to the end)\n"
    "  Esc, then 1-9, 0   F1-F9, F10, for terminals that keep the function keys\n"
    "                     for themselves (Esc 1 opens the menu bar)\n"
    "  Ctrl-\\             switch the machine off: leave Pelorax\n"
    "In the web browser, while no field is being edited:\n"
    "  Space, Page Down   the next screen of the page; Page Up the one before\n"
    "  Tab                the next link or field (Up, Down and Tab also leave\n"
    "                     a field being edited)\n"
    "  g                  the address entry, its text typed over\n"
    "  /, n               find a text in the page, reading on (Esc stops); again\n"
    "  h                  the pages visited lately, to open one again\n"
    "  #, then 0-9        number the links [12]; a number moves onto that link\n";

// The name must match in full, dashes included; abbreviations are not found. The result points
// into the constant table and stays valid.
const HostOptionEntry* host_find_option(const std::string& name) {
  for (const auto& entry : HOST_OPTIONS)
    if (name == entry.name) return &entry;
  return nullptr;
}

}  // namespace

// Arguments take effect from left to right, so the last of two --ip options wins. On an error
// *options keeps what the earlier arguments set, and so should not be used.
HostParseOutcome host_parse_options(int argc, char** argv, HostOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto equals = argument.find('=');
    // Only the first equals sign splits, so a value may contain more of them. Without one, find
    // gives npos and substr takes the whole argument.
    const std::string name = argument.substr(0, equals);
    // Only arguments that begin with two dashes are looked up. Both "-x" and a bare "--" end as
    // unknown options, and "x" as an unexpected argument.
    const HostOptionEntry* entry = argument.rfind("--", 0) == 0 ? host_find_option(name) : nullptr;
    if (entry == nullptr) {
      *error = argument.rfind("-", 0) == 0 ? "unknown option '" + argument + "'"
                                           : "unexpected argument '" + argument + "'";
      return HostParseOutcome::error;
    }
    const bool has_value = equals != std::string::npos;
    if (entry->value_name == nullptr && has_value) {
      *error = "option '" + name + "' takes no value";
      return HostParseOutcome::error;
    }
    if (entry->value_name != nullptr && !has_value) {
      *error = "option '" + name + "' needs a value: " + name + "=" + entry->value_name;
      return HostParseOutcome::error;
    }
    const char* value = has_value ? argv[i] + equals + 1 : nullptr;
    if (!entry->apply(options, value, error)) return HostParseOutcome::error;
  }
  // Help is decided only after the whole line has been read, so a mistake after --help is still
  // reported as an error.
  return options->help ? HostParseOutcome::help : HostParseOutcome::run;
}

std::string host_usage(const char* program) {
  const char* slash = std::strrchr(program, '/');
  // Drops the directory: "/usr/bin/name" becomes "name", and a program name without a slash stays
  // as it is.
  const std::string name = slash ? slash + 1 : program;
  std::string text = "Usage: " + name + " [OPTION]...\n"
                     "Pelorax, a small desktop for the IBM PC's text screen, in this terminal.\n"
                     "The terminal must be at least 80 x 25.\n\nOptions:\n";
  for (const auto& entry : HOST_OPTIONS) {
    std::string left = std::string("  ") + entry.name;
    if (entry.value_name) left += std::string("=") + entry.value_name;
    // Pads the left part to 21 columns, so "  --ip=ADDR" with its 11 characters gets 10 spaces. A
    // part of 21 or more gets one space, which keeps it apart from the help text.
    left.resize(left.size() < 21 ? 21 : left.size() + 1, ' ');
    text += left + entry.help + "\n";
  }
  return text + "\n" + HOST_KEYS_TEXT;
}
