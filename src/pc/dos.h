// The MS-DOS services the system uses, behind software interrupt 0x21:
//   AH 0x02  write the character in DL to standard output
//   AH 0x09  write the string at DS:DX, up to '$', to standard output
//   AH 0x25  set vector AL to DS:DX
//   AH 0x35  get vector AL into ES:BX
//   AH 0x40  write CX bytes at DS:DX to handle BX (1, 2: the console); AX = bytes
//            written, or carry set and AX = 6 for any other handle
#pragma once
#include "pc/interrupts.h"

constexpr std::uint8_t PC_INT_DOS = 0x21;
constexpr std::uint8_t PC_DOS_PUT_CHAR = 0x02;
constexpr std::uint8_t PC_DOS_PUT_STRING = 0x09;
constexpr std::uint8_t PC_DOS_SET_VECTOR = 0x25;
constexpr std::uint8_t PC_DOS_GET_VECTOR = 0x35;
constexpr std::uint8_t PC_DOS_WRITE = 0x40;

void pc_dos_service(PcRegs& regs);
