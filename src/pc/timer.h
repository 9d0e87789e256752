// The BIOS time-of-day count: 1193182 / 65536 (about 18.2065) ticks a second,
// counted from power-on. It keeps rising across midnight, so the system's clock
// never steps back.
#pragma once
#include <cstdint>

constexpr std::uint32_t PC_TIMER_HZ_NUM = 1193182;
constexpr std::uint32_t PC_TIMER_HZ_DEN = 65536;

std::uint32_t pc_timer_ticks();
// The BIOS time-of-day service (AH = 0x00): the count in CX:DX, AL (the
// midnight flag) 0. Both machines serve it from the count.
struct PcRegs;
void pc_timer_bios_time(PcRegs& regs);
// The timer interrupt: the host moves the count forward to `ticks`; a count
// below the present one is ignored.
void pc_timer_set(std::uint32_t ticks);
void pc_timer_advance(std::uint32_t ticks);
void pc_timer_reset();

// Ticks in `nanoseconds` of elapsed time, rounded down.
std::uint32_t pc_timer_ticks_in(std::uint64_t nanoseconds);
// Nanoseconds from power-on until tick `ticks` begins.
std::uint64_t pc_timer_tick_start(std::uint32_t ticks);
