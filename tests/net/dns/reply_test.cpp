// Replies from the server: real ones as a dnsmasq sends them, and malformed
// ones that must end the query as a failure without being read past their end.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "resolver_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Captured from dnsmasq 2.90 answering this resolver's queries on loopback.
const Bytes kDnsmasqPlain = {  // plain.test A 192.0.2.10
    0x00, 0x00, 0x85, 0x80, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x70, 0x6c,
    0x61, 0x69, 0x6e, 0x04, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x01, 0x00, 0x01, 0xc0, 0x0c,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0, 0x00, 0x02, 0x0a};
const Bytes kDnsmasqAlias = {  // alias.test CNAME plain.test, then plain.test A 192.0.2.10
    0x00, 0x00, 0x85, 0x80, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x05, 0x61, 0x6c, 0x69, 0x61,
    0x73, 0x04, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x01, 0x00, 0x01, 0xc0, 0x0c, 0x00, 0x05, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x05, 0x70, 0x6c, 0x61, 0x69, 0x6e, 0x04, 0x74, 0x65, 0x73, 0x74,
    0x00, 0xc0, 0x28, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0, 0x00, 0x02, 0x0a};
const Bytes kDnsmasqNoSuchName = {  // nothere.test: response code 3
    0x00, 0x01, 0x81, 0x83, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x6e, 0x6f,
    0x74, 0x68, 0x65, 0x72, 0x65, 0x04, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x01, 0x00, 0x01};
const Bytes kDnsmasqNoAddress = {  // six.test has only an IPv6 address: no error, no answer
    0x00, 0x02, 0x81, 0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x73, 0x69, 0x78, 0x04, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x01, 0x00, 0x01};

// Hand-built replies: header, the question for plain.test (bytes 12 to 27) and
// answers from byte 28.
Bytes head(std::uint8_t answers, std::uint8_t rcode = 0) {
  return {0, 0, 0x81, static_cast<std::uint8_t>(0x80 | rcode), 0, 1, 0, answers, 0, 0, 0, 0};
}
const Bytes kQuestion = {5, 'p', 'l', 'a', 'i', 'n', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};
const Bytes kToQuestion = {0xC0, 0x0C};
Bytes record(std::uint16_t type, std::uint16_t klass, std::uint16_t length) {
  return {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(klass >> 8),
          static_cast<std::uint8_t>(klass), 0, 0, 0x0E, 0x10, static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length)};
}
const Bytes kA = record(1, 1, 4);
const Bytes kAddr = {203, 0, 113, 9};
const Bytes kCname = kToQuestion + record(5, 1, 2) + kToQuestion;  // a CNAME back to the question

struct ReplyCase {
  const char* what;
  Bytes payload;
  std::uint8_t status;  // DNS_ASKING: the reply is not taken
  Bytes addr;           // for DNS_DONE
  int length = -1;      // the payload length the stack reports, if not the bytes given
  const char* name = "plain.test";
};

void expect_outcome(const DnsEntry& entry, const ReplyCase& c, const std::string& name) {
  EXPECT_EQ(entry.status, c.status);
  const std::uint8_t* found = dns_lookup(name.c_str());
  if (c.status == DNS_DONE) {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(found, found + 4), c.addr);
  } else {
    EXPECT_EQ(found, nullptr);
  }
}

class Replies : public Resolver {
 protected:
  static constexpr unsigned kReadBoundSeconds = 5;
  // Resolves the case's name with each case's reply, under the query's
  // identification: the outcome, and one event with the entry's name when the
  // reply is taken, none when it is not.
  void run(const std::vector<ReplyCase>& cases) {
    for (const ReplyCase& c : cases) {
      SCOPED_TRACE(c.what);
      forget_all();
      dns_query(c.name);
      const Bytes query = poll();
      ASSERT_GE(query.size(), 2u);
      DnsEntry& entry = dns_entries[0];
      Bytes payload = c.payload;
      if (payload.size() >= 2) {
        payload[0] = query[0];
        payload[1] = query[1];
      }
      // A parser that loops (on a pointer to itself, say) must fail this test,
      // not hang it: the reply is first read in a child that the alarm ends.
      ASSERT_EXIT(
          {
            alarm(kReadBoundSeconds);
            reply(payload, c.length);
            std::_Exit(0);
          },
          testing::ExitedWithCode(0), "")
          << "the reply was not read to its end within " << kReadBoundSeconds << " s";
      reply(payload, c.length);
      expect_outcome(entry, c, c.name);
      if (c.status == DNS_ERROR && payload.size() >= 4) {
        EXPECT_EQ(entry.rcode, payload[3] & 0x0F);
      }
      if (c.status == DNS_ASKING) {
        EXPECT_TRUE(delivered().empty());
      } else {
        EXPECT_EQ(delivered(), std::vector<std::string>{c.name});
      }
    }
  }
};

TEST_F(Replies, FromARealServer) {
  run({
      {"an A record", kDnsmasqPlain, DNS_DONE, {192, 0, 2, 10}},
      {"a CNAME and then the A record of its target", kDnsmasqAlias, DNS_DONE, {192, 0, 2, 10}, -1, "alias.test"},
      {"no such name", kDnsmasqNoSuchName, DNS_ERROR, {}, -1, "nothere.test"},
      {"no error but no A record", kDnsmasqNoAddress, DNS_ERROR, {}, -1, "six.test"},
      {"a final dot asks the same question", kDnsmasqPlain, DNS_DONE, {192, 0, 2, 10}, -1, "plain.test."},
      {"the answer to another name", kDnsmasqAlias, DNS_ASKING, {}},
  });
}

TEST_F(Replies, HandBuilt) {
  const Bytes valid = head(1) + kQuestion + kToQuestion + kA + kAddr;
  run({
      {"answer whose name starts with a pointer", valid, DNS_DONE, kAddr},
      {"an A record of 16 bytes and one of another class are passed over",
       head(3) + kQuestion + kToQuestion + record(1, 1, 16) + Bytes(16, 0xEE) + kToQuestion + record(1, 3, 4) +
           Bytes{1, 2, 3, 4} + kToQuestion + kA + kAddr,
       DNS_DONE, kAddr},
      {"answer name of labels ending in a pointer",
       head(2) + kQuestion + kToQuestion + record(5, 1, 8) + Bytes{5, 'a', 'l', 'i', 'a', 's', 0xC0, 18} +
           Bytes{5, 'a', 'l', 'i', 'a', 's', 0xC0, 18} + kA + kAddr,
       DNS_DONE, kAddr},
      {"the A record in the middle; later records are not read",
       head(3) + kQuestion + kCname + kToQuestion + kA + kAddr + Bytes{0xC0}, DNS_DONE, kAddr},
      {"server failure", head(1, 2) + kQuestion + kToQuestion + kA + kAddr, DNS_ERROR, {}},
      {"only an IPv6 address", head(1) + kQuestion + kToQuestion + record(28, 1, 16) + Bytes(16, 0x20), DNS_ERROR, {}},
      {"answer count past the end", head(1) + kQuestion, DNS_ERROR, {}},
      {"second answer past the end", head(2) + kQuestion + kCname, DNS_ERROR, {}},
      {"header cut short", {0, 0, 0x81, 0x80, 0, 1, 0}, DNS_ASKING, {}},
      {"question name running past the end", head(1) + Bytes{0x3F, 'p', 'l', 'a'}, DNS_ASKING, {}},
      {"question in capitals", head(1) + Bytes{5, 'P', 'L', 'A', 'I', 'N', 4, 'T', 'e', 'S', 't', 0, 0, 1, 0, 1} +
           kToQuestion + kA + kAddr, DNS_DONE, kAddr},
      {"question for a longer name", head(1) + Bytes{5, 'p', 'l', 'a', 'i', 'n', 4, 't', 'e', 's', 't', 1, 'x', 0, 0,
           1, 0, 1} + kToQuestion + kA + kAddr, DNS_ASKING, {}},
      {"question for a shorter name", head(1) + Bytes{5, 'p', 'l', 'a', 'i', 'n', 0, 0, 1, 0, 1} + kToQuestion + kA +
           kAddr, DNS_ASKING, {}},
      {"question of another type", head(1) + Bytes(kQuestion.begin(), kQuestion.end() - 3) + Bytes{28, 0, 1} +
           kToQuestion + kA + kAddr, DNS_ASKING, {}},
      {"question compressed", head(1) + Bytes{0xC0, 0x0C, 0, 1, 0, 1} + kToQuestion + kA + kAddr, DNS_ASKING, {}},
      {"no response bit", Bytes{0, 0, 0x01, 0x80, 0, 1, 0, 1, 0, 0, 0, 0} + kQuestion + kToQuestion + kA + kAddr,
       DNS_ASKING, {}},
      {"two questions", Bytes{0, 0, 0x81, 0x80, 0, 2, 0, 1, 0, 0, 0, 0} + kQuestion + kQuestion + kToQuestion + kA +
           kAddr, DNS_ASKING, {}},
      {"answer name running past the end", head(1) + kQuestion + Bytes{5, 'p', 'l'}, DNS_ERROR, {}},
      {"pointer cut in half", head(1) + kQuestion + Bytes{0xC0}, DNS_ERROR, {}},
      {"pointer to itself", head(1) + kQuestion + Bytes{0xC0, 28} + kA + kAddr, DNS_ERROR, {}},
      {"pointer loop through a label", head(1) + kQuestion + Bytes{1, 'x', 0xC0, 28} + kA + kAddr, DNS_ERROR, {}},
      {"pointer forwards", head(1) + kQuestion + Bytes{0xC0, 30, 0xC0, 0x0C} + kA + kAddr, DNS_ERROR, {}},
      {"pointer far past the end", head(1) + kQuestion + Bytes{0xFF, 0xFF} + kA + kAddr, DNS_ERROR, {}},
      {"reserved label type", head(1) + kQuestion + Bytes{0x80, 0x0C} + kA + kAddr, DNS_ERROR, {}},
      {"answer name longer than 255 bytes",
       head(1) + kQuestion + Bytes{63} + Bytes(63, 'a') + Bytes{63} + Bytes(63, 'b') + Bytes{63} + Bytes(63, 'c') +
           Bytes{63} + Bytes(63, 'd') + Bytes{0} + kA + kAddr,
       DNS_ERROR, {}},
      {"label longer than 63", head(1) + kQuestion + Bytes{0x40} + Bytes(64, 'x') + Bytes{0} + kA + kAddr, DNS_ERROR,
       {}},
      {"record cut inside its fixed part", head(1) + kQuestion + kToQuestion + Bytes{0, 1, 0, 1, 0}, DNS_ERROR, {}},
      {"address cut short", head(1) + kQuestion + kToQuestion + kA + Bytes{203, 0}, DNS_ERROR, {}},
      {"data length past the end",
       head(2) + kQuestion + kToQuestion + record(5, 1, 0xFFFF) + kToQuestion + kA + kAddr, DNS_ERROR, {}},
      {"datagram shorter than the bytes in the buffer", valid, DNS_ERROR, {}, static_cast<int>(valid.size()) - 1},
      {"length beyond net_buf, a valid reply inside", valid, DNS_DONE, kAddr, 1000},
  });
}

// Replies whose answers are laid out one record at a time, each name either
// labels or a pointer to a name written before it.
struct Answers {
  Bytes bytes = kQuestion;  // from byte 12 of the reply
  std::uint16_t count = 0;
  // The position in the reply of the next byte.
  std::uint16_t here() const { return static_cast<std::uint16_t>(12 + bytes.size()); }
  // A record owned by `owner` with `data`; returns the position of its data.
  std::uint16_t add(const Bytes& owner, std::uint16_t type, const Bytes& data) {
    bytes = bytes + owner + record(type, 1, static_cast<std::uint16_t>(data.size()));
    const std::uint16_t at = here();
    bytes = bytes + data;
    ++count;
    return at;
  }
  Bytes reply(std::uint8_t flags = 0x81) const {
    Bytes h = head(0);
    h[2] = flags;
    h[6] = static_cast<std::uint8_t>(count >> 8);
    h[7] = static_cast<std::uint8_t>(count);
    return h + bytes;
  }
};

Bytes pointer(std::uint16_t at) { return {static_cast<std::uint8_t>(0xC0 | at >> 8), static_cast<std::uint8_t>(at)}; }
// A name of one label under "test" (byte 18 of the question).
Bytes under_test(const char* label) {
  Bytes b{static_cast<std::uint8_t>(std::string(label).size())};
  b.insert(b.end(), label, label + std::string(label).size());
  return b + pointer(18);
}
const Bytes kEvil = {4, 'e', 'v', 'i', 'l', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0};
const Bytes kEvilAddr = {6, 6, 6, 6};

// A chain of `aliases` CNAMEs from the question, in order, and the A record
// of its last name; each alias is a label of `long_labels` characters or more.
Bytes chain_of(int aliases, std::size_t long_labels = 0) {
  Answers a;
  Bytes owner = kToQuestion;
  for (int i = 0; i < aliases; ++i) {
    std::string label = "a" + std::to_string(i);
    label.resize(std::max(label.size(), long_labels), 'x');
    owner = pointer(a.add(owner, 5, under_test(label.c_str())));
  }
  a.add(owner, 1, kAddr);
  return a.reply();
}

TEST_F(Replies, OnlyAnAnswerForTheQuestionOrItsAliasesIsTaken) {
  Answers foreign;
  foreign.add(kEvil, 1, kEvilAddr);
  Answers foreign_first;
  foreign_first.add(kEvil, 1, kEvilAddr);
  foreign_first.add(kToQuestion, 1, kAddr);
  Answers out_of_order;  // the A of a1, then a0's alias to a1, then the question's to a0
  const std::uint16_t a1 = out_of_order.here();
  out_of_order.add(under_test("a1"), 1, kAddr);
  const std::uint16_t a0 = out_of_order.here();
  out_of_order.add(under_test("a0"), 5, pointer(a1));
  out_of_order.add(kToQuestion, 5, pointer(a0));
  Answers not_from_the_question;  // evil.example is an alias of a0, whose A follows
  const std::uint16_t target = not_from_the_question.add(kEvil, 5, under_test("a0"));
  not_from_the_question.add(pointer(target), 1, kEvilAddr);
  Answers foreign_alias_of_the_question;  // evil.example is an alias of the question
  const std::uint16_t evil = foreign_alias_of_the_question.here();
  foreign_alias_of_the_question.add(kEvil, 5, kToQuestion);
  foreign_alias_of_the_question.add(pointer(evil), 1, kEvilAddr);
  Answers loop;  // the question is an alias of a0, and a0 of the question
  const std::uint16_t a0_name = loop.add(kToQuestion, 5, under_test("a0"));
  loop.add(pointer(a0_name), 5, kToQuestion);
  Answers self_pointing_target;
  self_pointing_target.add(kToQuestion, 5, pointer(static_cast<std::uint16_t>(self_pointing_target.here() + 12)));
  self_pointing_target.add(kToQuestion, 1, kAddr);
  Answers overlong_target;  // the target's name runs past the record's data
  overlong_target.bytes = overlong_target.bytes + kToQuestion + record(5, 1, 3) + under_test("a0");
  overlong_target.count = 1;
  Answers capitals;  // the owner's case is not the question's
  capitals.add(Bytes{5, 'P', 'L', 'A', 'I', 'N', 4, 'T', 'E', 'S', 'T', 0}, 1, kAddr);
  run({
      {"an A record owned by evil.example", foreign.reply(), DNS_ERROR, {}},
      {"evil.example's A record, then the question's own", foreign_first.reply(), DNS_DONE, kAddr},
      {"a chain of three aliases, in order", chain_of(3), DNS_DONE, kAddr},
      {"a chain out of order", out_of_order.reply(), DNS_DONE, kAddr},
      {"fifteen aliases are followed", chain_of(15), DNS_DONE, kAddr},
      {"sixteen are not", chain_of(16), DNS_ERROR, {}},
      {"an alias chain that does not start at the question", not_from_the_question.reply(), DNS_ERROR, {}},
      {"a foreign name that the question is the target of", foreign_alias_of_the_question.reply(), DNS_ERROR, {}},
      {"a loop of aliases", loop.reply(), DNS_ERROR, {}},
      {"an alias target pointing at itself, then the question's A", self_pointing_target.reply(), DNS_DONE, kAddr},
      {"an alias target longer than its record", overlong_target.reply(), DNS_ERROR, {}},
      {"the owner in capitals", capitals.reply(), DNS_DONE, kAddr},
  });
}

// Answers longer than the 332 bytes a 360-byte datagram left for them, up to
// the 512 a server sends over UDP.
TEST_F(Replies, LongAnswersAreReadWhole) {
  auto addresses = [](int n, std::uint8_t flags = 0x81) {
    Answers a;
    for (int i = 1; i <= n; ++i) a.add(kToQuestion, 1, {10, 0, 19, static_cast<std::uint8_t>(i)});
    return a.reply(flags);
  };
  Answers text_first;
  text_first.add(kToQuestion, 16, Bytes{255} + Bytes(255, 't') + Bytes{90} + Bytes(90, 'u'));
  text_first.add(kToQuestion, 1, kAddr);
  Answers filled;  // text up to 512 bytes, the address last
  filled.add(kToQuestion, 16, Bytes(512 - 12 - 16 - 12 - 16, 'f'));
  filled.add(kToQuestion, 1, kAddr);
  const std::vector<ReplyCase> cases = {
      {"24 addresses", addresses(24), DNS_DONE, {10, 0, 19, 1}},
      {"29 of 40 addresses, the rest cut off by the server", addresses(29, 0x87), DNS_DONE, {10, 0, 19, 1}},
      {"a chain of seven aliases of 40 characters", chain_of(7, 40), DNS_DONE, kAddr},
      {"a TXT record of 347 bytes before the A", text_first.reply(), DNS_DONE, kAddr},
      {"512 bytes, the address at the end", filled.reply(), DNS_DONE, kAddr},
  };
  for (const ReplyCase& c : cases) EXPECT_GT(c.payload.size(), 332u) << c.what;
  EXPECT_EQ(filled.reply().size(), 512u);
  run(cases);
}

TEST_F(Replies, RecordsToTheEndOfTheBufferAreNotReadBeyondIt) {
  // 255 empty records claimed, more than net_buf can hold, and a length that
  // reaches far past it.
  Bytes payload = head(255) + kQuestion;
  while (payload.size() < NET_BUF_SIZE - NET_UDP_DATA_OFFSET) payload = payload + kToQuestion + record(16, 1, 0);
  payload.resize(NET_BUF_SIZE - NET_UDP_DATA_OFFSET);
  dns_query("plain.test");
  const Bytes query = poll();
  ASSERT_GE(query.size(), 2u);
  payload[0] = query[0];
  payload[1] = query[1];
  reply(payload, 0xFFFF);
  EXPECT_EQ(dns_entries[0].status, DNS_ERROR);
  EXPECT_EQ(delivered(), std::vector<std::string>{"plain.test"});
}

// A reply is taken only when it answers the question an entry is still
// asking, from the server it was asked of.
TEST_F(Replies, StrayRepliesAreIgnored) {
  dns_query("plain.test");
  const Bytes query = poll();
  ASSERT_GE(query.size(), 2u);
  const Bytes answer = head(1) + kQuestion + kToQuestion + kA + kAddr;
  auto with_id = [&](std::uint16_t id) {
    Bytes b = answer;
    b[0] = static_cast<std::uint8_t>(id >> 8);
    b[1] = static_cast<std::uint8_t>(id);
    return b;
  };
  const std::uint16_t id = dns_entries[0].id;
  const std::uint8_t elsewhere[4] = {10, 0, 0, 54};
  reply(with_id(static_cast<std::uint16_t>(id ^ 0x0100)));  // the other byte differs
  reply(with_id(static_cast<std::uint16_t>(id ^ 0x0001)));
  reply(with_id(0));  // the entry's index
  reply(with_id(id), -1, elsewhere);
  reply(with_id(id), -1, nullptr, 5353);
  // To another port than the one the query left from: a guess at the id alone.
  reply(with_id(id), -1, nullptr, DNS_PORT, static_cast<std::uint16_t>(net_htons(dns_entries[0].port) ^ 1));
  reply({0});  // too short to say whose it is
  reply({});
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_TRUE(delivered().empty());

  reply(with_id(id));
  EXPECT_EQ(dns_entries[0].status, DNS_DONE);
  EXPECT_EQ(Bytes(dns_entries[0].addr, dns_entries[0].addr + 4), kAddr);
  reply(with_id(id));  // a second answer: the entry is no longer waiting
  EXPECT_EQ(delivered(), std::vector<std::string>{"plain.test"});
}

TEST_F(Replies, ALateAnswerForAReusedEntryIsIgnored) {
  dns_query("plain.test");
  Bytes late = poll();
  ASSERT_GE(late.size(), 2u);
  late = dns_reply_with_address(late, {192, 0, 2, 66});
  for (int i = 1; i <= DNS_ENTRIES; ++i) dns_query(("other" + std::to_string(i) + ".test").c_str());
  ASSERT_STREQ(dns_entries[0].hostname, "other8.test");  // entry 0 asks anew
  for (int tick = 0; tick < 3; ++tick) poll();
  ASSERT_EQ(dns_entries[0].status, DNS_ASKING);

  reply(late);
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  // Not even under the new identification: the question is the old one.
  late[0] = static_cast<std::uint8_t>(dns_entries[0].id >> 8);
  late[1] = static_cast<std::uint8_t>(dns_entries[0].id);
  reply(late);
  EXPECT_EQ(dns_entries[0].status, DNS_ASKING);
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(dns_lookup("plain.test"), nullptr);
}

TEST_F(Replies, TheEventCarriesTheEntrysName) {
  // The same name twice fills two entries; the first answer ends only its own.
  dns_query("twice.test");
  dns_query("twice.test");
  ASSERT_STREQ(dns_entries[1].hostname, "twice.test");
  ASSERT_FALSE(poll().empty());  // entry 0
  const Bytes query_of_0 = poll();  // its first retransmission
  reply(dns_reply_with_address(query_of_0, kAddr));
  EXPECT_EQ(dns_entries[0].status, DNS_DONE);
  EXPECT_EQ(dns_entries[1].status, DNS_NEW);
  EXPECT_EQ(delivered(), std::vector<std::string>{"twice.test"});
  ASSERT_EQ(delivered_data.size(), 1u);
  EXPECT_EQ(delivered_data[0], dns_entries[0].hostname);
}

}  // namespace
