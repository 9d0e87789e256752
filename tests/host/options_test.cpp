// The command line and the clock.
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos_setup.h"
#include "pc/board.h"
#include "pc/timer.h"

namespace {

struct OptionsCase {
  std::vector<std::string> arguments;
  HostParseOutcome outcome;
  // Read only when `outcome` is error; the other rows leave it empty.
  const char* error;  // a part of the message, for errors
};

// Prints the case as the command line it stands for, so a failure shows what was typed.
void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << "pelorax";
  for (const auto& a : c.arguments) *os << " " << a;
}

class CommandLine : public testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, IsParsed) {
  // The parser gets the program's name as argument 0, as main would, and the case's arguments
  // follow it.
  std::vector<std::string> storage = {"pelorax"};
  storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `storage`, so it must be complete before this loop:
  // growing it later could move the strings and leave argv dangling. No null pointer follows the
  // last argument, so the parser has to go by the count.
  for (auto& s : storage) argv.push_back(s.data());
  HostOptions options;
  std::string error;
  EXPECT_EQ(host_parse_options(static_cast<int>(argv.size()), argv.data(), &options, &error), GetParam().outcome);
  if (GetParam().outcome == HostParseOutcome::error) {
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(OptionsCase{{}, HostParseOutcome::run, ""}, OptionsCase{{"--help"}, HostParseOutcome::help, ""},
                    OptionsCase{{"--bogus"}, HostParseOutcome::error, "unknown option '--bogus'"},
                    OptionsCase{{"-h"}, HostParseOutcome::error, "unknown option '-h'"},
                    OptionsCase{{"extra"}, HostParseOutcome::error, "unexpected argument 'extra'"},
                    OptionsCase{{"--help=yes"}, HostParseOutcome::error, "'--help' takes no value"},
                    OptionsCase{{"--help", "--bogus"}, HostParseOutcome::error, "'--bogus'"},
                    OptionsCase{{"--com1"}, HostParseOutcome::error, "needs a value: --com1=ENDPOINT"},
                    OptionsCase{{"--com1=modem"}, HostParseOutcome::error, "unknown COM1 endpoint 'modem'"},
                    OptionsCase{{"--com1="}, HostParseOutcome::error, "unknown COM1 endpoint ''"},
                    OptionsCase{{"--fast-line=1"}, HostParseOutcome::error, "'--fast-line' takes no value"},
                    OptionsCase{{"--ca-file"}, HostParseOutcome::error, "needs a value: --ca-file=PEM"},
                    OptionsCase{{"--ca-file="}, HostParseOutcome::error, "'--ca-file' needs a file name"}));

TEST(CommandLine, CaFilesAreKeptInOrder) {
  std::string storage[] = {"pelorax", "--ca-file=a.pem", "--ca-file=b.pem"};
  char* argv[] = {storage[0].data(), storage[1].data(), storage[2].data()};
  HostOptions options;
  std::string error;
  ASSERT_EQ(host_parse_options(3, argv, &options, &error), HostParseOutcome::run) << error;
  EXPECT_EQ(options.ca_files, (std::vector<std::string>{"a.pem", "b.pem"}));
}

// What each --com1 form leads to; the endpoint as messages write it.
struct EndpointCase {
  const char* value;
  HostEndpointKind kind;
  // The device, link, interface or host, without the brackets of an IPv6 address; empty where the
  // form has none.
  const char* name;
  // 0 for the kinds that have no port.
  std::uint16_t port;
  const char* text;
};

class Com1Option : public testing::TestWithParam<EndpointCase> {};

TEST_P(Com1Option, NamesTheEndpoint) {
  const EndpointCase& c = GetParam();
  // The array owns the text that argv points to, so it has to outlive the parse. Having
  // --fast-line in every case shows that it works beside each endpoint form.
  std::string storage[] = {"pelorax", std::string("--com1=") + c.value, "--fast-line"};
  char* argv[] = {storage[0].data(), storage[1].data(), storage[2].data()};
  HostOptions options;
  std::string error;
  // Stops here on failure, since the fields below mean something only after a successful parse.
  ASSERT_EQ(host_parse_options(3, argv, &options, &error), HostParseOutcome::run) << error;
  EXPECT_EQ(options.com1.kind, c.kind);
  EXPECT_EQ(options.com1.name, c.name);
  EXPECT_EQ(options.com1.port, c.port);
  EXPECT_EQ(host_endpoint_text(options.com1), c.text);
  EXPECT_EQ(options.line_speed, PC_SERIAL_FULL_SPEED);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Com1Option,
    testing::Values(EndpointCase{"user", HostEndpointKind::user, "", 0, "user"},
                    EndpointCase{"tun:pelorax0", HostEndpointKind::tun, "pelorax0", 0, "tun:pelorax0"},
                    EndpointCase{"pty", HostEndpointKind::pty, "", 0, "pty"},
                    EndpointCase{"pty:/tmp/com1", HostEndpointKind::pty, "/tmp/com1", 0, "pty:/tmp/com1"},
                    EndpointCase{"/dev/ttyUSB0", HostEndpointKind::device, "/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
                    EndpointCase{"./ttyV0", HostEndpointKind::device, "./ttyV0", 0, "./ttyV0"},
                    EndpointCase{"tcp:localhost:5555", HostEndpointKind::tcp_connect, "localhost", 5555, "tcp:localhost:5555"},
                    EndpointCase{"tcp:[::1]:23", HostEndpointKind::tcp_connect, "::1", 23, "tcp:[::1]:23"},
                    EndpointCase{"listen:65535", HostEndpointKind::tcp_listen, "127.0.0.1", 65535, "listen:127.0.0.1:65535"},
                    EndpointCase{"listen:0.0.0.0:7000", HostEndpointKind::tcp_listen, "0.0.0.0", 7000, "listen:0.0.0.0:7000"}));

TEST(Com1Option, DefaultsToUserModeNetworkingAtTheProgrammedSpeed) {
  std::string name = "pelorax";
  char* argv[] = {name.data()};
  HostOptions options;
  std::string error;
  ASSERT_EQ(host_parse_options(1, argv, &options, &error), HostParseOutcome::run);
  EXPECT_EQ(options.com1.kind, HostEndpointKind::user);
  EXPECT_EQ(options.line_speed, PC_SERIAL_PACED);
}

// The first string is the endpoint value, the second a part of the reason that must be given.
class Com1Malformed : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Com1Malformed, IsRefusedWithAReason) {
  HostEndpoint target;
  // A kind set beforehand, so that a tun:, tcp: or listen: value that was stored before being
  // refused would show up below.
  target.kind = HostEndpointKind::pty;
  std::string error;
  EXPECT_FALSE(host_endpoint_parse(GetParam().first, &target, &error));
  EXPECT_NE(error.find(GetParam().second), std::string::npos) << error;
  EXPECT_EQ(target.kind, HostEndpointKind::pty) << "a refused value changes nothing";
}

// Ports fail in two ways: 0 and 65536 are numbers out of range, while `2x` and `-1` are no port
// numbers at all and get the form's description instead. 65536 would become 0 if it were cut to 16
// bits before the check. The long tun: name has 16 characters, one too many, and `User` shows that
// case matters.
INSTANTIATE_TEST_SUITE_P(
    Values, Com1Malformed,
    testing::Values(std::pair{"tun:", "device name of 1 to 15"}, std::pair{"tun:a/b", "without '/'"},
                    std::pair{"tun:sixteen-chars-xx", "1 to 15"}, std::pair{"tcp:host", "tcp:HOST:PORT"},
                    std::pair{"tcp::23", "tcp:HOST:PORT"}, std::pair{"tcp:host:0", "port from 1 to 65535"},
                    std::pair{"tcp:host:65536", "port from 1 to 65535"}, std::pair{"tcp:host:2x", "tcp:HOST:PORT"},
                    std::pair{"listen:", "listen:PORT"}, std::pair{"listen:-1", "listen:PORT"},
                    std::pair{"pty:", "pty:LINK"}, std::pair{"User", "use user, tun:NAME, pty"}));

TEST(CommandLine, UsageNamesTheOptionsAndTheKeys) {
  const std::string usage = host_usage("/usr/local/bin/pelorax");
  for (const char* part : {"Usage: pelorax ", "--help", "--com1=ENDPOINT", "tun:NAME", "tcp:HOST:PORT", "listen:PORT",
                           "/dev/PATH", "pty", "user", "10.0.2.15", "--fast-line", "--ca-file=PEM", "80 x 25", "F1", "F3",
                           "Esc, then 1-9, 0", "Ctrl-\\"})
    EXPECT_NE(usage.find(part), std::string::npos) << part << " missing in:\n" << usage;
}

TEST(Clock, DrivesTheBiosTicks) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  // From here time moves only by host_clock_advance, which makes the exact tick edges below
  // testable.
  host_clock_use_manual();
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 0u);
  // A tick lasts 65536 / 1193182 s, about 54.9 ms, so its start has to be asked for in
  // nanoseconds.
  host_clock_advance(pc_timer_tick_start(1) - 1);  // one nanosecond short of the first tick
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 0u);
  host_clock_advance(1);
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 1u);
  host_clock_advance(3600ull * 1'000'000'000);  // and an hour: 3600 × 1193182 / 65536 = 65543.4 more
  host_clock_update_timer();
  // The first tick plus 65543.4 gives 65544 whole ticks. A single update has to catch up on all of
  // them.
  EXPECT_EQ(pc_timer_ticks(), 65544u);

  // The real clock starts at zero and never steps back.
  host_clock_start();
  const std::uint64_t first = host_clock_now();
  // The manual clock stood at more than an hour, so a reading under one second also shows that the
  // start left that time behind.
  EXPECT_LT(first, 1'000'000'000u);
  // Two readings may be equal, hence not strictly greater.
  EXPECT_GE(host_clock_now(), first);
}

}  // namespace

// The argument is seconds east of UTC, but POSIX counts hours west as positive, so the sign turns
// round: 3600 gives -01:00.
TEST(DosSetup, TimeZoneIsWrittenInThePosixForm) {
  EXPECT_EQ(host_dos_tz(0), "UTC+00:00");
  EXPECT_EQ(host_dos_tz(3600), "UTC-01:00");
  EXPECT_EQ(host_dos_tz(-5 * 3600), "UTC+05:00");
  EXPECT_EQ(host_dos_tz(5 * 3600 + 45 * 60), "UTC-05:45");
  // The sign belongs to the whole offset: 34200 s west is 9 hours and 1800 s, written +09:30, with
  // no sign of its own on the minutes.
  EXPECT_EQ(host_dos_tz(-(9 * 3600 + 30 * 60)), "UTC+09:30");
}
