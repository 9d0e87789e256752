// The program's command line. Every option is one entry of a table in
// options.cpp; the usage text is made from that table.
#pragma once
#include <string>

struct HostOptions {
  bool help = false;
};

enum class HostParseOutcome {
  run,    // power on with these options
  help,   // --help: print the usage text, exit 0
  error,  // print the message on stderr, exit 2
};

HostParseOutcome host_parse_options(int argc, char** argv, HostOptions* options, std::string* error);

// The usage text: the options and the keys.
std::string host_usage(const char* program);

constexpr int HOST_EXIT_USAGE = 2;
