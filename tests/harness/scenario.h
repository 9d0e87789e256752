// The scenario harness: a freshly powered-on machine running the real start-up
// sequence and main loop pass by pass, with keys typed into the BIOS buffer, a
// clock the test moves, and the screen read back from video memory.
//
// Every scenario boots the same system, however many ran before it in the
// process. A program follows the pattern that makes this hold:
// - its init, or its start function, sets every static it keeps (windows,
//   widgets, texts, connection state, counters), not only the ones that differ
//   from zero;
// - a program the launcher starts when it is first opened decides "not started
//   yet" with kern_started(its Process record), never with a flag or an id of
//   its own, and then starts from nothing before kern_start;
// - state the program is loaded with and no init sets (the kernel's lists,
//   the screen before its first set-up) is put back by scenario_startup.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "pc/board.h"

// The system's start-up sequence on a machine just powered on, as often as a
// test process likes; scenario_shutdown before the next power-on closes the
// serial port that start-up opened.
void scenario_startup();
void scenario_shutdown();

class Scenario {
 public:
  // Powers the machine on with `config`, runs start-up and the first pass of the
  // main loop, so the desktop is drawn.
  explicit Scenario(const PcConfig& config = PcConfig{});
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  void pass(unsigned count = 1);
  // Passes until no event is queued and no key waits (at most `limit`).
  void settle(unsigned limit = 1000);
  // Key values as kbd_read delivers them (a character code, or scan code × 256).
  // press: each key is typed and the system settles after all of them.
  void press(std::initializer_list<std::uint16_t> keys);
  void press(std::uint16_t key) { press({key}); }
  void type(const char* text);
  // Puts keys into the BIOS buffer without running the system.
  void queue(std::initializer_list<std::uint16_t> keys);
  // Moves the clock on by `ticks`, one pass per tick.
  void advance(std::uint32_t ticks);

  std::uint8_t ch(int x, int y) const;
  std::uint8_t attr(int x, int y) const;
  // Cells as text; code page 437 frame characters as + - |, other codes outside
  // printable ASCII as '?'.
  std::string text(int x, int y, int n) const;
  std::string row(int y) const { return text(0, y, 80); }
  int cursor_x() const;
  int cursor_y() const;
  std::string screen() const;  // the whole screen and the cursor, for failure messages

  // Expectations that print the screen when they fail.
  testing::AssertionResult shows(int x, int y, const std::string& expected) const;
  testing::AssertionResult attrs(int x, int y, int n, std::uint8_t expected) const;
  testing::AssertionResult cursor_at(int x, int y) const;

 private:
  std::uint16_t cell_offset(int x, int y) const;
  std::uint16_t video_segment() const;
};

std::string scenario_glyph(std::uint8_t c);
