// Terminal keys into BIOS keystrokes, and the keys that wait for room in the
// BIOS buffer.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/key_queue.h"
#include "pc/board.h"
#include "pc/keyboard.h"

namespace {

// Nanoseconds in a millisecond. The decoder takes its times in nanoseconds, while the table writes
// them in milliseconds.
constexpr std::uint64_t MS = 1'000'000;

// One step of what the terminal reports: a key at a time, or only the time
// passing (the host looking for a lone Escape that is due).
struct Step {
  // When true, `event` is not read and the step only calls host_keys_expire.
  bool expire_only;
  HostKeyEvent event;
  // Counted from the start of the case, not from the step before, so times in a list must not go
  // down.
  std::uint64_t at_ms;
};

Step ch(std::uint32_t c, std::uint64_t at_ms = 0) { return Step{false, HostKeyEvent{false, c}, at_ms}; }
// The `true` keeps curses codes apart from characters of the same number: KEY_UP is 259, which as
// a character would be U+0103.
Step fk(int key, std::uint64_t at_ms = 0) {
  return Step{false, HostKeyEvent{true, static_cast<std::uint32_t>(key)}, at_ms};
}
Step wait_until(std::uint64_t at_ms) { return Step{true, HostKeyEvent{}, at_ms}; }

// Characters in one burst at `at_ms`, as a terminal sends a key's sequence
// and ncurses hands it over byte by byte.
std::vector<Step> burst(const char* text, std::uint64_t at_ms = 0) {
  std::vector<Step> steps;
  for (const char* c = text; *c; ++c) steps.push_back(ch(static_cast<unsigned char>(*c), at_ms));
  return steps;
}
std::vector<Step> then(std::vector<Step> steps, std::initializer_list<Step> more) {
  steps.insert(steps.end(), more);
  return steps;
}

struct KeyCase {
  const char* name;
  std::vector<Step> steps;
  // What all steps give together, in order: scan code in the high byte, character in the low one,
  // so 0x1E61 is key 0x1E with 'a'. A dropped key shows only by its absence.
  std::vector<std::uint16_t> keystrokes;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesBiosKeystrokes) {
  // The decoder keeps a waiting Escape between calls, so without the reset one left over from
  // another case would come out here.
  host_keys_reset();
  std::vector<std::uint16_t> got;
  for (const Step& step : GetParam().steps) {
    const std::uint64_t now = step.at_ms * MS;
    // One call can give no keystroke or several: Escape alone gives none yet, and an 'x' after it
    // gives 0x011B and 0x2D78 at once.
    const HostKeystrokes out = step.expire_only ? host_keys_expire(now) : host_keys_feed(step.event, now);
    got.insert(got.end(), out.keys, out.keys + out.count);
  }
  EXPECT_EQ(got, GetParam().keystrokes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoding,
    testing::Values(
        KeyCase{"printable characters carry their key's scan code",
                {ch('a'), ch('A'), ch('1'), ch('!'), ch(' '), ch('~'), ch('\\')},
                {0x1E61, 0x1E41, 0x0231, 0x0221, 0x3920, 0x297E, 0x2B5C}},
        KeyCase{"Enter, Backspace and Tab in every form",
                {ch('\r'), ch('\n'), fk(KEY_ENTER), ch(0x7F), ch(0x08), fk(KEY_BACKSPACE), ch('\t'), fk(KEY_BTAB)},
                {0x1C0D, 0x1C0D, 0x1C0D, 0x0E08, 0x0E08, 0x0E08, 0x0F09, 0x0F00}},
        KeyCase{"Ctrl-letters are their control codes",
                {ch(0x01), ch(0x03), ch(0x13), ch(0x1A)},
                {0x1E01, 0x2E03, 0x1F13, 0x2C1A}},
        KeyCase{"function keys",
                {fk(KEY_F(1)), fk(KEY_F(3)), fk(KEY_F(10)), fk(KEY_F(11)), fk(KEY_F(12))},
                {0x3B00, 0x3D00, 0x4400, 0x8500, 0x8600}},
        KeyCase{"cursor and editing keys",
                {fk(KEY_HOME), fk(KEY_UP), fk(KEY_PPAGE), fk(KEY_LEFT), fk(KEY_RIGHT), fk(KEY_END), fk(KEY_DOWN),
                 fk(KEY_NPAGE), fk(KEY_IC), fk(KEY_DC)},
                {0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300}},
        KeyCase{"Unicode in the code page maps, the rest is dropped",
                {ch(U'\u00E9'), ch(U'\u00FC'), ch(U'\u00AB'), ch(U'\u263A'), ch(U'\u4E00'), fk(KEY_MOUSE)},
                {0x0082, 0x0081, 0x00AE}},
        // What the screen has no glyph for is typed as its ASCII form.
        KeyCase{"the euro sign, typographic quotes, dashes and the ellipsis in ASCII",
                {ch(U'\u20AC'), ch(U'\u201C'), ch(U'\u2019'), ch(U'\u201D'), ch(U'\u2013'), ch(U'\u2014'),
                 ch(U'\u2026')},
                {0x1245, 0x1655, 0x1352, 0x2822, 0x2827, 0x2822, 0x0C2D, 0x0C2D, 0x0C2D, 0x342E, 0x342E, 0x342E}},
        KeyCase{"a waiting Escape and a three-key form",
                {ch(0x1B, 0), ch(U'\u20AC', 10)},
                {0x011B, 0x1245, 0x1655, 0x1352}},
        KeyCase{"Ctrl-backslash switches the machine off", {ch(0x1C)}, {HOST_KEY_POWER_OFF}},
        KeyCase{"Escape and a digit in time give F1-F10",
                {ch(0x1B, 0), ch('1', 100), ch(0x1B, 200), ch('3', 690), ch(0x1B, 1000), ch('0', 1001)},
                {0x3B00, 0x3D00, 0x4400}},
        KeyCase{"Escape and another key give both",
                {ch(0x1B, 0), ch('x', 10), ch(0x1B, 20), fk(KEY_UP, 30)},
                {0x011B, 0x2D78, 0x011B, 0x4800}},
        KeyCase{"a lone Escape comes when its wait is over, not before",
                {ch(0x1B, 0), wait_until(499), wait_until(500), wait_until(900)},
                {0x011B}},
        KeyCase{"a digit after the wait is only a digit",
                {ch(0x1B, 0), ch('1', 500)},
                {0x011B, 0x0231}},
        KeyCase{"Escape, Escape, digit: the first is Escape, the second makes F2",
                {ch(0x1B, 0), ch(0x1B, 10), ch('2', 20)},
                {0x011B, 0x3C00}},
        KeyCase{"a sequence left unfinished is given out as typed when the wait is over",
                then(burst("\033[1"), {wait_until(499), wait_until(500)}),
                {0x011B, 0x1A5B, 0x0231}},
        KeyCase{"a sequence broken off by another key: what was typed, then that key",
                then(burst("\033[2"), {fk(KEY_UP, 1), ch('a', 2)}),
                {0x011B, 0x1A5B, 0x0332, 0x4800, 0x1E61}},
        KeyCase{"a key the PC lacks, or a sequence too long to be a key, gives nothing, not text",
                then(burst("\033[99~\033Ox\033[1234567890~"), {ch('a', 1), wait_until(900)}),
                {0x1E61}},
        KeyCase{"Escape, then '[' or 'O' typed by hand, are keys of their own",
                {ch(0x1B, 0), ch('[', 60), ch(0x1B, 100), ch('O', 200), ch('H', 201)},
                {0x011B, 0x1A5B, 0x011B, 0x184F, 0x2348}},
        KeyCase{"sequences one after another, and the digit that makes F1 after one",
                then(burst("\033[H\033OF\033[3~\0331"), {ch('x', 1)}),
                {0x4700, 0x4F00, 0x5300, 0x3B00, 0x2D78}}));

// Every common form of the cursor, editing and function keys, whatever TERM
// said: each sequence alone gives its key and nothing more.
struct SequenceCase {
  const char* bytes;  // after the Escape
  std::uint16_t keystroke;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << "ESC " << c.bytes; }

class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, GiveTheirKey) {
  host_keys_reset();
  std::vector<std::uint16_t> got;
  for (const Step& step : then(burst(("\033" + std::string(GetParam().bytes)).c_str()), {wait_until(1000)})) {
    const std::uint64_t now = step.at_ms * MS;
    const HostKeystrokes out = step.expire_only ? host_keys_expire(now) : host_keys_feed(step.event, now);
    got.insert(got.end(), out.keys, out.keys + out.count);
  }
  EXPECT_EQ(got, std::vector<std::uint16_t>{GetParam().keystroke});
  std::uint64_t when = 0;
  EXPECT_FALSE(host_keys_deadline(&when));
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, KeySequences,
    testing::Values(
        // Home and End: xterm, VT220, rxvt, and cursor-key application mode.
        SequenceCase{"[H", 0x4700}, SequenceCase{"[1~", 0x4700}, SequenceCase{"[7~", 0x4700},
        SequenceCase{"OH", 0x4700}, SequenceCase{"[F", 0x4F00}, SequenceCase{"[4~", 0x4F00},
        SequenceCase{"[8~", 0x4F00}, SequenceCase{"OF", 0x4F00},
        // Insert, Delete and the page keys.
        SequenceCase{"[2~", 0x5200}, SequenceCase{"[3~", 0x5300}, SequenceCase{"[5~", 0x4900},
        SequenceCase{"[6~", 0x5100},
        // The arrows in both modes.
        SequenceCase{"[A", 0x4800}, SequenceCase{"[B", 0x5000}, SequenceCase{"[C", 0x4D00},
        SequenceCase{"[D", 0x4B00}, SequenceCase{"OA", 0x4800}, SequenceCase{"OD", 0x4B00},
        // With Ctrl or Shift held: the key itself.
        SequenceCase{"[1;5H", 0x4700}, SequenceCase{"[1;2F", 0x4F00}, SequenceCase{"[3;5~", 0x5300},
        SequenceCase{"[1;3A", 0x4800},
        // Function keys and Shift-Tab.
        SequenceCase{"OP", 0x3B00}, SequenceCase{"OS", 0x3E00}, SequenceCase{"[11~", 0x3B00},
        SequenceCase{"[15~", 0x3F00}, SequenceCase{"[17~", 0x4000}, SequenceCase{"[21~", 0x4400},
        SequenceCase{"[23~", 0x8500}, SequenceCase{"[24~", 0x8600}, SequenceCase{"[[A", 0x3B00},
        SequenceCase{"[[E", 0x3F00}, SequenceCase{"[Z", 0x0F00}));

TEST(KeyDecoding, TellsWhenAWaitingEscapeIsDue) {
  host_keys_reset();
  std::uint64_t when = 0;
  EXPECT_FALSE(host_keys_deadline(&when));
  // A start other than zero shows that the deadline is counted from the key's own time.
  host_keys_feed(HostKeyEvent{false, 0x1B}, 7 * MS);
  ASSERT_TRUE(host_keys_deadline(&when));
  EXPECT_EQ(when, 7 * MS + HOST_ESCAPE_WAIT_NS);
  // The digit comes 1 ms after the Escape and completes F5, so nothing is left to wait for.
  host_keys_feed(HostKeyEvent{false, '5'}, 8 * MS);
  EXPECT_FALSE(host_keys_deadline(&when));
}

TEST(KeyQueue, KeepsWhatTheBiosBufferCannotTakeInOrder) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  host_key_queue_clear();
  // The BIOS buffer holds 15 keys, so the first 15 go straight in and the other 25 wait in the
  // host's queue. Numbering the keys upwards makes a lost or swapped one visible below.
  for (std::uint16_t i = 0; i < 40; ++i) ASSERT_TRUE(host_key_queue_put(static_cast<std::uint16_t>(0x1E00 + i)));
  EXPECT_EQ(pc_kbd_count(), 15);
  EXPECT_EQ(host_key_queue_count(), 25);

  std::vector<std::uint16_t> taken;
  std::uint16_t key = 0;
  // Each round empties the buffer and refills it from the queue: 15 keys, 15 more, then the last
  // 10. The limit of 10 rounds ends the test with a failure if delivery stalls.
  for (int round = 0; round < 10 && taken.size() < 40; ++round) {
    while (pc_kbd_pop(&key)) taken.push_back(key);
    host_key_queue_deliver();
  }
  ASSERT_EQ(taken.size(), 40u);
  for (std::uint16_t i = 0; i < 40; ++i) EXPECT_EQ(taken[i], 0x1E00 + i);
  EXPECT_EQ(host_key_queue_count(), 0);

  // A key typed while others wait goes behind them, even if the buffer has room.
  for (int i = 0; i < 16; ++i) host_key_queue_put(0x1E61);
  // The buffer took 15 of the 16 keys before this one, so this is the second to wait.
  host_key_queue_put(0x3062);
  ASSERT_TRUE(pc_kbd_pop(&key));
  // The pop has freed a place, but two older keys still wait, so this one must become the third.
  host_key_queue_put(0x2E63);
  EXPECT_EQ(host_key_queue_count(), 3);
  taken.clear();
  for (int round = 0; round < 10; ++round) {
    while (pc_kbd_pop(&key)) taken.push_back(key);
    host_key_queue_deliver();
  }
  // 18 keys were put and one was popped before the loop. The 14 left in the buffer fill places 0
  // to 13, so the three that waited are at 14, 15 and 16.
  ASSERT_EQ(taken.size(), 17u);
  EXPECT_EQ(taken[14], 0x1E61);
  EXPECT_EQ(taken[15], 0x3062);
  EXPECT_EQ(taken[16], 0x2E63);
}

}  // namespace
