// The start-up address and DNS server the host hands the system, from the
// command line or from the endpoint.
#include "host/start_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/environment.h"
#include "pc/board.h"
#include "pc/dos.h"
#include "pc/dos_settings.h"

namespace {

// One row of the table: three inputs, then the two values expected after power-on. An empty string
// means "not given" on the input side and "unset" on the result side.
struct SettingsCase {
  const char* com1;
  const char* ip_option;  // --ip and --dns as parsed; "" when not given
  const char* dns_option;
  const char* ip;  // what the system finds; "" for unset
  const char* dns;
};

class StartSettings : public testing::TestWithParam<SettingsCase> {
 protected:
  // Settings outlive the test body, so they are cleared here for tests that share the process.
  ~StartSettings() override { pc_dos_env_clear(); }
};

std::string variable(const char* name) {
  // Room for the longest dotted quad, 15 characters and the terminator. An unset variable becomes
  // "", the same form the table uses.
  char value[32];
  return kern_getenv(name, value, sizeof value) ? value : "";
}

TEST_P(StartSettings, ReachTheSystemsEnvironment) {
  const SettingsCase& c = GetParam();
  HostOptions options;
  std::string error;
  ASSERT_TRUE(host_endpoint_parse(c.com1, &options.com1, &error)) << error;
  options.ip = c.ip_option;
  options.dns = c.dns_option;
  // The order matters: clear leftovers, store the settings, power on, and only then read through
  // the kernel.
  pc_dos_env_clear();
  ASSERT_TRUE(host_start_settings(options, &error)) << error;
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  EXPECT_EQ(variable(PC_ENV_IP), c.ip);
  EXPECT_EQ(variable(PC_ENV_DNS), c.dns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartSettings,
    testing::Values(SettingsCase{"user", "", "", "10.0.2.15", "10.0.2.3"},  // the default line's own
                    SettingsCase{"pty", "", "", "", ""},
                    SettingsCase{"tun:pelorax0", "192.168.7.2", "", "192.168.7.2", ""},
                    SettingsCase{"listen:7000", "192.168.7.2", "192.168.7.1", "192.168.7.2", "192.168.7.1"},
                    SettingsCase{"user", "", "1.1.1.1", "10.0.2.15", "1.1.1.1"}));

TEST(StartSettings, AddressOptionsTakeDottedQuadsOnly) {
  std::string given[] = {"pelorax", "--ip=10.0.9.2", "--dns=10.0.9.1"};
  char* given_argv[] = {given[0].data(), given[1].data(), given[2].data()};
  HostOptions taken;
  std::string problem;
  ASSERT_EQ(host_parse_options(3, given_argv, &taken, &problem), HostParseOutcome::run) << problem;
  EXPECT_EQ(taken.ip, "10.0.9.2");
  EXPECT_EQ(taken.dns, "10.0.9.1");

  // In turn: three numbers, a number above 255, a name, an empty value, and a trailing space,
  // which net_parse_addr itself would accept.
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
