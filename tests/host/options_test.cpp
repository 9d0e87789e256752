// The command line and the clock.
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "pc/board.h"
#include "pc/timer.h"

namespace {

struct OptionsCase {
  std::vector<std::string> arguments;
  HostParseOutcome outcome;
  const char* error;  // a part of the message, for errors
};

void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << "pelorax";
  for (const auto& a : c.arguments) *os << " " << a;
}

class CommandLine : public testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, IsParsed) {
  std::vector<std::string> storage = {"pelorax"};
  storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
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
                    OptionsCase{{"--help", "--bogus"}, HostParseOutcome::error, "'--bogus'"}));

TEST(CommandLine, UsageNamesTheOptionsAndTheKeys) {
  const std::string usage = host_usage("/usr/local/bin/pelorax");
  for (const char* part : {"Usage: pelorax ", "--help", "80 x 25", "F1", "F3", "Esc, then 1-9, 0", "Ctrl-\\"})
    EXPECT_NE(usage.find(part), std::string::npos) << part << " missing in:\n" << usage;
}

TEST(Clock, DrivesTheBiosTicks) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  host_clock_use_manual();
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 0u);
  host_clock_advance(pc_timer_tick_start(1) - 1);  // one nanosecond short of the first tick
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 0u);
  host_clock_advance(1);
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 1u);
  host_clock_advance(3600ull * 1'000'000'000);  // and an hour: 3600 × 1193182 / 65536 = 65543.4 more
  host_clock_update_timer();
  EXPECT_EQ(pc_timer_ticks(), 65544u);

  // The real clock starts at zero and never steps back.
  host_clock_start();
  const std::uint64_t first = host_clock_now();
  EXPECT_LT(first, 1'000'000'000u);
  EXPECT_GE(host_clock_now(), first);
}

}  // namespace
