// The start-up address and DNS server the host hands the system, from the
// command line or from the endpoint.
#include "host/start_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/environment.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/dos_settings.h"

namespace {

struct SettingsCase {
  std::vector<std::string> arguments;
  const char* ip;  // "" for unset
  const char* dns;
};

class StartSettings : public testing::TestWithParam<SettingsCase> {
 protected:
  ~StartSettings() override { pc_dos_env_clear(); }
};

std::string variable(const char* name) {
  char value[32];
  return kern_getenv(name, value, sizeof value) ? value : "";
}

TEST_P(StartSettings, ReachTheSystemsEnvironment) {
  std::vector<std::string> storage = {"pelorax"};
  storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  HostOptions options;
  std::string error;
  ASSERT_EQ(host_parse_options(static_cast<int>(argv.size()), argv.data(), &options, &error), HostParseOutcome::run)
      << error;
  pc_dos_env_clear();
  ASSERT_TRUE(host_start_settings(options, &error)) << error;
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  EXPECT_EQ(variable(PC_ENV_IP), GetParam().ip);
  EXPECT_EQ(variable(PC_ENV_DNS), GetParam().dns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartSettings,
    testing::Values(SettingsCase{{}, "10.0.2.15", "10.0.2.3"},  // user-mode networking by default
                    SettingsCase{{"--com1=pty"}, "", ""},
                    SettingsCase{{"--com1=tun:pelorax0", "--ip=192.168.7.2"}, "192.168.7.2", ""},
                    SettingsCase{{"--com1=listen:7000", "--ip=192.168.7.2", "--dns=192.168.7.1"}, "192.168.7.2",
                                 "192.168.7.1"},
                    SettingsCase{{"--dns=1.1.1.1"}, "10.0.2.15", "1.1.1.1"}));

TEST(StartSettings, AddressOptionsTakeDottedQuadsOnly) {
  for (const char* argument : {"--ip=10.0.2", "--ip=300.0.0.1", "--dns=localhost", "--dns=", "--ip=10.0.2.15 "}) {
    std::string storage[] = {"pelorax", argument};
    char* argv[] = {storage[0].data(), storage[1].data()};
    HostOptions options;
    std::string error;
    EXPECT_EQ(host_parse_options(2, argv, &options, &error), HostParseOutcome::error) << argument;
    EXPECT_NE(error.find("needs an IPv4 address"), std::string::npos) << error;
  }
  const std::string usage = host_usage("pelorax");
  for (const char* part : {"--ip=ADDR", "--dns=ADDR", "10.0.2.3"})
    EXPECT_NE(usage.find(part), std::string::npos) << part << " missing in:\n" << usage;
}

}  // namespace
