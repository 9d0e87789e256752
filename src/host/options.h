// The program's command line. Every option is one entry of a table in
// options.cpp; the usage text is made from that table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/serial/endpoint.h"
#include "pc/serial_line.h"

struct HostOptions {
  bool help = false;
  HostEndpoint com1;                            // --com1=ENDPOINT; user-mode networking by default
  std::uint8_t line_speed = PC_SERIAL_PACED;    // --fast-line: PC_SERIAL_FULL_SPEED
  bool cslip = false;                           // --cslip: compressed TCP/IP headers on the line from the start
  // --ip=ADDR, --dns=ADDR: the system's own address and DNS server at start-up,
  // as dotted quads; empty: those the endpoint is known to give, if any.
  std::string ip;
  std::string dns;
  // --ca-file=PEM (may be given more than once): certificates added to the
  // trust anchors built into the system.
  std::vector<std::string> ca_files;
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
