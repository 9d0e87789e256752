/*
 * Looks a variable up by walking the NUL-terminated NAME=value strings of the DOS environment
 * block, found through the segment word in the program's PSP.
 */
#include "kernel/environment.h"

#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace {
// The environment is at most 32 KiB on DOS; a block without its final NUL ends here.
constexpr std::uint16_t KERN_ENV_LIMIT = 0x8000;
}

int kern_getenv(const char* name, char* buf, std::uint16_t size) {
  if (size > 0) buf[0] = 0;
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_PSP, 0);
  pc_int(PC_INT_DOS, regs);
  const std::uint16_t env = pc_peekw(regs.bx, PC_DOS_PSP_ENVIRONMENT);
  std::uint16_t at = 0;
  while (at < KERN_ENV_LIMIT && pc_peekb(env, at) != 0) {
    std::uint16_t i = 0;
    while (name[i] != 0 && pc_peekb(env, static_cast<std::uint16_t>(at + i)) == static_cast<std::uint8_t>(name[i])) ++i;
    at = static_cast<std::uint16_t>(at + i);
    // The name must end exactly at the '=': looking for PATH in PATHEXT=x stops at the E, which is
    // no match. An empty name never matches.
    const bool match = name[i] == 0 && i > 0 && pc_peekb(env, at) == '=';
    if (match) {
      ++at;
      std::uint16_t out = 0;
      while (at < KERN_ENV_LIMIT && pc_peekb(env, at) != 0) {
        // A value too long is cut but still walked to its end: with size 4, ABCDE gives ABC.
        if (out + 1 < size) buf[out++] = static_cast<char>(pc_peekb(env, at));
        ++at;
      }
      if (size > 0) buf[out] = 0;
      return 1;
    }
    while (at < KERN_ENV_LIMIT && pc_peekb(env, at) != 0) ++at;
    ++at;  // past this variable's NUL
  }
  return 0;
}
