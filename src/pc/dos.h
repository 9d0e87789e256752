// The MS-DOS services the system uses, behind software interrupt 0x21:
//   AH 0x02  write the character in DL to standard output
//   AH 0x09  write the string at DS:DX, up to '$', to standard output
//   AH 0x25  set vector AL to DS:DX
//   AH 0x35  get vector AL into ES:BX
//   AH 0x2A  get date: CX year, DH month, DL day, AL weekday (0 Sunday)
//   AH 0x2C  get time: CH hour, CL minute, DH second, DL hundredths
//   AH 0x40  write CX bytes at DS:DX to handle BX (1, 2: the console); AX = bytes
//            written, or carry set and AX = 6 for any other handle
//   AH 0x62  get the program segment prefix: BX its segment; the word at
//            PSP:002C is the segment of the environment ("NAME=value" strings,
//            each ended by a NUL, the block by one more NUL)
#pragma once
#include <cstdint>

#include "pc/interrupts.h"

constexpr std::uint8_t PC_INT_DOS = 0x21;
constexpr std::uint8_t PC_DOS_PUT_CHAR = 0x02;
constexpr std::uint8_t PC_DOS_PUT_STRING = 0x09;
constexpr std::uint8_t PC_DOS_SET_VECTOR = 0x25;
constexpr std::uint8_t PC_DOS_GET_VECTOR = 0x35;
constexpr std::uint8_t PC_DOS_GET_DATE = 0x2A;
constexpr std::uint8_t PC_DOS_GET_TIME = 0x2C;
constexpr std::uint8_t PC_DOS_WRITE = 0x40;
constexpr std::uint8_t PC_DOS_GET_PSP = 0x62;

// Where the program's PSP and environment lie in the machine's memory.
constexpr std::uint16_t PC_DOS_PSP_SEGMENT = 0x0800;
constexpr std::uint16_t PC_DOS_PSP_ENVIRONMENT = 0x2C;  // offset of the environment's segment
constexpr std::uint16_t PC_DOS_ENV_SEGMENT = 0x07C0;    // 1 KiB below the PSP
constexpr std::uint16_t PC_DOS_ENV_SIZE = 1024;

void pc_dos_service(PcRegs& regs);

// The host's part, before power-on (both survive it, as DOS's own settings do):
// the local time of day at power-on, in seconds since 1970-01-01 of the local
// calendar (the date and time services add the ticks counted since), and the
// environment's variables. pc_dos_env_set returns false when the block is full
// or the name is empty or holds '='; setting a name again replaces its value.
void pc_dos_set_clock(std::int64_t local_seconds_at_power_on, std::uint32_t nanoseconds);
bool pc_dos_env_set(const char* name, const char* value);
void pc_dos_env_clear();
// Power-on: writes the PSP and the environment into the machine's memory.
void pc_dos_reset();
