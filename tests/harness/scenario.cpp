#include "harness/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "capacities.h"
#include "kernel/kernel.h"
#include "net/link/slip.h"
#include "net/net.h"
#include "packet/packet.h"
#include "pc/bios_data.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/timer.h"
#include "screen/draw.h"
#include "startup.h"

void scenario_startup() {
  // The state the program is loaded with and no init sets: the real program
  // is loaded once, a test process boots it once per scenario.
  kern_reset();
  draw_reset();
  std::fill(std::begin(net_iss), std::end(net_iss), std::uint8_t{0});
  net_ip_id = 0;
  // The resets have to come first: run after startup, kern_reset would throw away what start-up
  // had just registered.
  startup();
}

// The port's rings live in this machine's heap, which the next power-on empties.
void scenario_shutdown() { link_shutdown(); }

Scenario::Scenario(const PcConfig& config) {
  packet_fault = [](const char* what) { ADD_FAILURE() << what; };
  pc_power_on(config, PcBoard{nullptr, nullptr});
  scenario_startup();
  kern_begin();
  pass();
}

Scenario::~Scenario() { scenario_shutdown(); }

void Scenario::pass(unsigned count) {
  for (unsigned i = 0; i < count; ++i) kern_pass();
}

void Scenario::settle(unsigned limit) {
  // A pass runs before the test for idleness, so even an idle system gets one. Pending timers do
  // not count as work. The failure is non-fatal, and the calling test goes on.
  for (unsigned i = 0; i < limit; ++i) {
    kern_pass();
    if (kern_queue_count() == 0 && pc_kbd_count() == 0) return;
  }
  ADD_FAILURE() << "the system did not settle within " << limit << " passes\n" << screen();
}

void Scenario::queue(std::initializer_list<std::uint16_t> keys) {
  for (const auto key : keys)
    if (!pc_kbd_push(key)) ADD_FAILURE() << "the BIOS keyboard buffer is full";
}

void Scenario::press(std::initializer_list<std::uint16_t> keys) {
  for (const auto key : keys) {
    // A refused key costs one pass, in which the system can take keys out, and is then tried
    // again. If the buffer never drains, the loop ends after 100 passes and settle reports the
    // waiting keys.
    for (unsigned i = 0; i < 100 && !pc_kbd_push(key); ++i) kern_pass();
  }
  settle();
}

void Scenario::type(const char* text) {
  for (; *text; ++text) {
    // Where char is signed, a direct cast would turn the byte 0x82 into 0xFF82; going through
    // unsigned char keeps it 0x0082.
    const auto key = static_cast<std::uint16_t>(static_cast<unsigned char>(*text));
    for (unsigned i = 0; i < 100 && !pc_kbd_push(key); ++i) kern_pass();
  }
  settle();
}

void Scenario::advance(std::uint32_t ticks) {
  for (std::uint32_t i = 0; i < ticks; ++i) {
    // Ticks go one at a time so that timers due at different ticks are not all seen in the same
    // pass.
    pc_timer_advance(1);
    kern_pass();
  }
}

std::uint16_t Scenario::video_segment() const {
  return pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO ? PC_VIDEO_SEGMENT_MONO
                                                                       : PC_VIDEO_SEGMENT_COLOUR;
}

std::uint16_t Scenario::cell_offset(int x, int y) const {
  const auto page = pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET);
  return static_cast<std::uint16_t>(page + y * CAP_SCREEN_ROW_BYTES + x * 2);
}

std::uint8_t Scenario::ch(int x, int y) const { return pc_peekb(video_segment(), cell_offset(x, y)); }

std::uint8_t Scenario::attr(int x, int y) const {
  return pc_peekb(video_segment(), static_cast<std::uint16_t>(cell_offset(x, y) + 1));
}

std::string scenario_glyph(std::uint8_t c) {
  switch (c) {
    case 0xDA: case 0xBF: case 0xC0: case 0xD9: return "+";
    case 0xC4: return "-";
    case 0xB3: return "|";
    // A cell cleared to NUL compares equal to a space; use ch to tell them apart.
    case 0x00: return " ";
    default: return (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "?";
  }
}

std::string Scenario::text(int x, int y, int n) const {
  std::string out;
  for (int i = 0; i < n; ++i) out += scenario_glyph(ch(x + i, y));
  return out;
}

int Scenario::cursor_x() const {
  // The BIOS keeps one cursor word for each of eight pages, row in the high byte and column in the
  // low: 0x1805 is row 24, column 5.
  const auto page = pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE) & 7;
  return pc_peekw(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + page * 2)) & 0xFF;
}

int Scenario::cursor_y() const {
  const auto page = pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE) & 7;
  return pc_peekw(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + page * 2)) >> 8;
}

std::string Scenario::screen() const {
  std::string out = "    0         1         2         3         4         5         6         7\n"
                    "    01234567890123456789012345678901234567890123456789012345678901234567890123456789\n";
  for (int y = 0; y < 25; ++y) {
    char label[8];
    // The label is four characters wide, matching the indent of the ruler lines.
    std::snprintf(label, sizeof label, "%2d |", y);
    out += label + row(y) + "|\n";
  }
  out += "cursor at column " + std::to_string(cursor_x()) + ", row " + std::to_string(cursor_y()) + "\n";
  return out;
}

testing::AssertionResult Scenario::shows(int x, int y, const std::string& expected) const {
  // The comparison sees converted glyphs, so frames are expected as + - |. An empty string matches
  // anywhere.
  const auto seen = text(x, y, static_cast<int>(expected.size()));
  if (seen == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at column " << x << ", row " << y << ": expected \"" << expected
                                     << "\", seen \"" << seen << "\"\n"
                                     << screen();
}

testing::AssertionResult Scenario::attrs(int x, int y, int n, std::uint8_t expected) const {
  // Stops at the first cell that differs; n = 0 succeeds.
  for (int i = 0; i < n; ++i) {
    if (attr(x + i, y) != expected) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "attribute at column %d, row %d is 0x%02X, expected 0x%02X\n", x + i, y,
                    attr(x + i, y), expected);
      return testing::AssertionFailure() << buf << screen();
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult Scenario::cursor_at(int x, int y) const {
  if (cursor_x() == x && cursor_y() == y) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cursor expected at column " << x << ", row " << y << "\n" << screen();
}
