// A resolver that has no server to ask.
#include "resolver_fixture.h"

namespace {

TEST_F(Resolver, WithoutAServerAQueryFailsAtOnce) {
  dns_conn->local_port = 0;  // as before any server was set
  dns_conn = nullptr;
  dns_query("lonely.example");
  EXPECT_EQ(dns_entries[0].status, DNS_ERROR);
  EXPECT_EQ(delivered(), std::vector<std::string>{"lonely.example"});
  EXPECT_EQ(dns_lookup("lonely.example"), nullptr);
}

}  // namespace
