// A powered-on machine with COM1 cabled to a scripted far end at full speed:
// the test queues bytes for the PC and reads what the PC sent.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/link/uart.h"
#include "pc/board.h"
#include "pc/console.h"
#include "pc/serial_line.h"
#include "pc/uart.h"

using Bytes = std::vector<std::uint8_t>;

class LinkFixture : public testing::Test {
 protected:
  static constexpr std::uint16_t COM1 = 0x3F8;

  void SetUp() override {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    console_text().clear();
    pc_console_set_hook(capture);
    ASSERT_TRUE(pc_serial_attach(COM1, PcSerialEndpoint{give, take, this}, PC_SERIAL_FULL_SPEED));
  }
  // No port stays open for the next test: its rings were taken from this
  // machine's heap, which the next power-on empties.
  void TearDown() override { uart_close(); }

  // Queues bytes for the PC and runs the line until everything queued and
  // everything the PC sent has moved.
  void feed(const Bytes& bytes) {
    to_pc.insert(to_pc.end(), bytes.begin(), bytes.end());
    run();
  }
  void run() {
    for (int i = 0; i < 8; ++i) pc_serial_run(0);
  }
  PcUart& com1() { return *pc_uart_at(COM1); }
  static std::string& console_text() {
    static std::string text;
    return text;
  }

  Bytes to_pc;
  std::size_t given = 0;
  Bytes from_pc;

 private:
  static bool give(void* context, std::uint8_t* byte) {
    auto* self = static_cast<LinkFixture*>(context);
    if (self->given >= self->to_pc.size()) return false;
    *byte = self->to_pc[self->given++];
    return true;
  }
  static bool take(void* context, std::uint8_t byte) {
    static_cast<LinkFixture*>(context)->from_pc.push_back(byte);
    return true;
  }
  static void capture(const std::uint8_t* bytes, std::uint16_t count) {
    console_text().append(reinterpret_cast<const char*>(bytes), count);
  }
};
