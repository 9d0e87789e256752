// The held reading on its own, with a reader that knows no protocol: what
// going on says after each fate of the connection, and a reader that pauses
// again and again still gets every kept byte once and in order.
#include <gtest/gtest.h>

#include <string>

#include "apps/hold/hold.h"
#include "net/net.h"

namespace {

// What the reader has taken, and how much it takes in one call before it
// pauses (0: all of it).
std::string taken;
std::size_t bite;
std::uint8_t last_word = READ_MORE;  // the answer once all is taken

std::uint8_t reader(std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  const std::uint16_t n = bite == 0 || count <= bite ? count : static_cast<std::uint16_t>(bite);
  taken.append(reinterpret_cast<const char*>(bytes), n);
  *used = n;
  return n < count ? READ_PAUSED : last_word;
}

class Hold : public testing::Test {
 protected:
  Hold() {
    taken.clear();
    bite = 0;
    last_word = READ_MORE;
    read.phase = ReadPhase::Body;
  }

  // One report of the connection with `text` as new data (flags added).
  void report(const std::string& text, std::uint8_t flags = 0) {
    copy = text;
    net_conn = &record;
    net_appdata = reinterpret_cast<std::uint8_t*>(copy.data());
    net_len = static_cast<std::uint16_t>(copy.size());
    net_flags = flags | (text.empty() ? 0 : NET_F_NEWDATA);
    if (read_held(read.phase)) hold_report(&read, &conn, net_flags);
  }
  // The report in which the reader paused at `at`.
  void pause(const std::string& text, std::uint16_t at, std::uint8_t flags = 0) {
    copy = text;
    net_conn = &record;
    net_appdata = reinterpret_cast<std::uint8_t*>(copy.data());
    net_len = static_cast<std::uint16_t>(copy.size());
    net_flags = flags | NET_F_NEWDATA;
    hold_pause(&read, &conn, at, net_flags);
  }

  NetConn record{};
  NetConn* conn = &record;
  HeldRead read{};
  std::string copy;
};

TEST_F(Hold, GoingOnSaysHowTheRestComesAfterWhatBecameOfTheConnection) {
  const std::string overflow(HOLD_SIZE, 'o');
  const struct {
    const char* fate;
    std::string data;         // what came while held
    std::uint8_t flags;       // with it
    std::uint8_t resume;      // what going on says
    ReadPhase after;
    bool kept;                // the connection is still the reading's
  } cases[] = {
      {"kept open", "more", 0, HOLD_RESUME_GOING, ReadPhase::Resumed, true},
      {"closed by the peer", "end", NET_F_CLOSE, HOLD_RESUME_CLOSED, ReadPhase::Resumed, false},
      {"reset", "", NET_F_ABORT, HOLD_RESUME_LOST, ReadPhase::Resumed, false},
      {"timed out", "", NET_F_TIMEDOUT, HOLD_RESUME_LOST, ReadPhase::Resumed, false},
      {"sent more than the window", overflow, 0, HOLD_RESUME_LOST, ReadPhase::Resumed, false},
  };
  for (const auto& c : cases) {
    taken.clear();
    record = NetConn{};
    conn = &record;
    read.phase = ReadPhase::Body;
    pause("seen|held", 5);
    EXPECT_EQ(read.phase, ReadPhase::Held) << c.fate;
    EXPECT_TRUE(record.pending & NET_PENDING_HELD) << c.fate;  // the window announced closes
    report(c.data, c.flags);
    if (c.data == overflow) {
      EXPECT_EQ(net_flags, NET_F_ABORT) << c.fate;
    }
    EXPECT_EQ(hold_resume(&read, &conn, reader), c.resume) << c.fate;
    EXPECT_EQ(read.phase, c.after) << c.fate;
    EXPECT_EQ(conn != nullptr, c.kept) << c.fate;
    // What had been allowed in is handed on whatever happened after it.
    EXPECT_EQ(taken, c.data == overflow || c.data.empty() ? "held" : "held" + c.data) << c.fate;
    if (c.kept) {
      EXPECT_FALSE(record.pending & NET_PENDING_HELD) << c.fate;  // open again
    }
  }
  EXPECT_EQ(hold_resume(&read, &conn, reader), HOLD_RESUME_NONE);  // nothing is held any more
}

TEST_F(Hold, AReaderThatPausesAgainGetsEveryKeptByteOnceAndInOrder) {
  std::string sent;
  for (int i = 0; i < 500; ++i) sent += static_cast<char>('a' + i % 26);
  for (const std::size_t b : {std::size_t{1}, std::size_t{37}, std::size_t{300}}) {
    taken.clear();
    record = NetConn{};
    conn = &record;
    read.phase = ReadPhase::Body;
    bite = b;
    pause("xx" + sent.substr(0, 200), 2);
    report(sent.substr(200, 300));
    int rounds = 0;
    for (; read_held(read.phase) && rounds < 1000; ++rounds) {
      EXPECT_TRUE(record.pending & NET_PENDING_HELD) << b;  // still held while bytes wait
      hold_resume(&read, &conn, reader);
    }
    EXPECT_EQ(taken, sent) << b;
    EXPECT_EQ(read.phase, ReadPhase::Resumed) << b;
    EXPECT_FALSE(record.pending & NET_PENDING_HELD) << b;
  }
}

TEST_F(Hold, AnAnswerCompletedFromKeptBytesClosesItsConnectionAtItsNextReport) {
  for (const bool open : {true, false}) {
    record = NetConn{};
    conn = &record;
    read.phase = ReadPhase::Body;
    last_word = READ_DONE;
    pause("the end", 0, open ? 0 : NET_F_CLOSE);
    EXPECT_EQ(hold_resume(&read, &conn, reader), HOLD_RESUME_GOING);
    EXPECT_EQ(read.phase, open ? ReadPhase::Closing : ReadPhase::Done);
    EXPECT_EQ(conn, open ? &record : nullptr);
  }
}

// A reader may ask to go on from inside its own feed: the kept bytes still
// go once.
HeldRead* feeding_read;
NetConn** feeding_conn;
std::uint8_t reentering_reader(std::uint8_t* bytes, std::uint16_t count, std::uint16_t* used) {
  taken.append(reinterpret_cast<const char*>(bytes), count);
  *used = count;
  EXPECT_EQ(hold_resume(feeding_read, feeding_conn, reader), HOLD_RESUME_NONE) << "already being fed";
  return READ_MORE;
}

TEST_F(Hold, AReaderThatResumesFromItsFeedGetsTheKeptBytesOnce) {
  feeding_read = &read;
  feeding_conn = &conn;
  pause("xxkept", 2);
  EXPECT_EQ(hold_resume(&read, &conn, reentering_reader), HOLD_RESUME_GOING);
  EXPECT_EQ(taken, "kept");
  EXPECT_EQ(read.phase, ReadPhase::Resumed);
}

}  // namespace
