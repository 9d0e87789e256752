/*
 * Checks kernel lookups of DOS environment variables: each test sets up the environment, boots,
 * then reads through kern_getenv.
 */
#include "kernel/environment.h"

#include <gtest/gtest.h>

#include "pc/board.h"
#include "pc/dos.h"

namespace {
class Environment : public ::testing::Test {
 protected:
  void SetUp() override { pc_dos_env_clear(); }
  void TearDown() override { pc_dos_env_clear(); }
  static void boot() { pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr}); }
};
}  // namespace

TEST_F(Environment, FindsExactNamesAndCutsValuesToTheBuffer) {
  // "IPX" and "I" surround "IP", so a prefix match in either direction would return the wrong
  // value.
  pc_dos_env_set("IPX", "no");
  pc_dos_env_set("IP", "10.0.2.15");
  pc_dos_env_set("I", "neither");
  boot();
  char buf[16];
  EXPECT_EQ(kern_getenv("IP", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "10.0.2.15");
  // Size 4 leaves three characters and the terminator; a cut value still counts as found.
  EXPECT_EQ(kern_getenv("IP", buf, 4), 1);
  EXPECT_STREQ(buf, "10.");
  EXPECT_EQ(kern_getenv("DNS", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(kern_getenv("", buf, sizeof buf), 0);
}

TEST_F(Environment, AnEmptyEnvironmentHasNothing) {
  boot();
  char buf[8] = "junk";
  EXPECT_EQ(kern_getenv("TZ", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}
