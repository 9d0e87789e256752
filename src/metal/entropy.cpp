// The real PC's random device: the timer chip's counter, which runs at
// 1.19 MHz, read at every interrupt of a device outside the processor's own
// rhythm (a key pressed or let go, a byte on a serial line), and the CMOS
// clock once. Each key interrupt is believed worth 2 bits (a person's timing,
// to within a microsecond), each serial byte a quarter bit (the sender's and
// the line's jitter against a different crystal); the timer's own interrupt
// and the clock are worth nothing, as they are known to anyone who knows
// the time. (The timer runs in its square-wave mode, whose count steps by two:
// its lowest bit never varies, and the credit is for the bits above it.)
#include "metal/cpu.h"
#include "metal/entropy_pool.h"
#include "metal/machine.h"
#include "metal/rtc.h"
#include "pc/entropy.h"

namespace {

constexpr std::uint16_t METAL_PIT_CONTROL = 0x43;
constexpr std::uint16_t METAL_PIT_CHANNEL0 = 0x40;
constexpr std::uint8_t METAL_PIT_LATCH0 = 0x00;  // channel 0, latch the count
constexpr std::uint8_t METAL_IRQ_TIMER = 0;
constexpr std::uint8_t METAL_IRQ_KEYBOARD = 1;
constexpr std::uint8_t METAL_KEY_QUARTERS = 8;
constexpr std::uint8_t METAL_LINE_QUARTERS = 1;

MetalEntropyPool metal_pool;
bool metal_clock_taken;

std::uint16_t metal_pit_count() {
  metal_outb(METAL_PIT_CONTROL, METAL_PIT_LATCH0);
  const std::uint8_t low = metal_inb(METAL_PIT_CHANNEL0);
  const std::uint8_t high = metal_inb(METAL_PIT_CHANNEL0);
  return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace

void metal_entropy_event(std::uint8_t irq) {
  if (irq == METAL_IRQ_TIMER) return;
  const std::uint32_t sample = metal_pit_count() | (std::uint32_t{irq} << 16) | (metal_interrupts_taken() << 24);
  metal_pool_mix(&metal_pool, sample, irq == METAL_IRQ_KEYBOARD ? METAL_KEY_QUARTERS : METAL_LINE_QUARTERS);
}

std::uint16_t pc_entropy_bits() {
  const bool were_on = metal_interrupts_off();
  const std::uint16_t bits = metal_pool_bits(metal_pool);
  metal_interrupts_restore(were_on);
  return bits;
}

std::uint16_t pc_entropy_read(std::uint8_t* out, std::uint16_t size) {
  // The clock is read with interrupts on: the read may wait out an update.
  MetalRtcReading clock{};
  if (!metal_clock_taken) clock = metal_rtc_read();
  const bool were_on = metal_interrupts_off();
  if (!metal_clock_taken) {
    metal_clock_taken = true;
    const auto seconds = static_cast<std::uint64_t>(metal_rtc_seconds(clock));
    metal_pool_mix(&metal_pool, static_cast<std::uint32_t>(seconds), 0);
    metal_pool_mix(&metal_pool, static_cast<std::uint32_t>(seconds >> 32) ^ metal_pit_count(), 0);
  }
  const std::uint16_t bits = metal_pool_take(&metal_pool, out, size);
  metal_interrupts_restore(were_on);
  return bits;
}
