// The CMOS clock's registers, read twice until two readings agree, so that
// no reading straddles the chip's once-a-second update.
#include "metal/cpu.h"
#include "metal/rtc.h"

namespace {

constexpr std::uint16_t METAL_CMOS_INDEX = 0x70;
constexpr std::uint16_t METAL_CMOS_DATA = 0x71;
constexpr std::uint8_t METAL_CMOS_NMI_OFF = 0x80;  // kept set while the index is ours
constexpr std::uint8_t METAL_CMOS_STATUS_A = 0x0A;
constexpr std::uint8_t METAL_CMOS_UPDATING = 0x80;
constexpr int METAL_RTC_TRIES = 8;
constexpr int METAL_RTC_UPDATE_WAIT = 100000;  // an update lasts under 2 ms

std::uint8_t metal_cmos(std::uint8_t index) {
  metal_outb(METAL_CMOS_INDEX, static_cast<std::uint8_t>(index | METAL_CMOS_NMI_OFF));
  metal_io_pause();
  return metal_inb(METAL_CMOS_DATA);
}

MetalRtcReading metal_rtc_once() {
  for (int i = 0; i < METAL_RTC_UPDATE_WAIT && (metal_cmos(METAL_CMOS_STATUS_A) & METAL_CMOS_UPDATING); ++i) {
  }
  MetalRtcReading reading{};
  reading.second = metal_cmos(0x00);
  reading.minute = metal_cmos(0x02);
  reading.hour = metal_cmos(0x04);
  reading.day = metal_cmos(0x07);
  reading.month = metal_cmos(0x08);
  reading.year = metal_cmos(0x09);
  reading.century = metal_cmos(0x32);
  reading.status_b = metal_cmos(0x0B);
  return reading;
}

bool metal_rtc_same(const MetalRtcReading& a, const MetalRtcReading& b) {
  return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
         a.month == b.month && a.year == b.year && a.century == b.century;
}

}  // namespace

MetalRtcReading metal_rtc_read() {
  MetalRtcReading reading = metal_rtc_once();
  for (int i = 0; i < METAL_RTC_TRIES; ++i) {
    const MetalRtcReading again = metal_rtc_once();
    if (metal_rtc_same(reading, again)) break;
    reading = again;
  }
  metal_outb(METAL_CMOS_INDEX, 0x00);  // NMIs back on
  return reading;
}
