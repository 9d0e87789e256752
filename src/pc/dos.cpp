#include "pc/dos.h"

#include "pc/console.h"
#include "pc/memory.h"
#include "pc/vectors.h"

namespace {

constexpr std::uint16_t PC_DOS_STDOUT = 1;
constexpr std::uint16_t PC_DOS_STDERR = 2;
constexpr std::uint16_t PC_DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t PC_DOS_CHUNK = 64;

void pc_dos_set_carry(PcRegs& regs, bool carry) {
  regs.flags = static_cast<std::uint16_t>(carry ? regs.flags | PC_FLAG_CARRY : regs.flags & ~PC_FLAG_CARRY);
}

// Copies `count` bytes from DS:DX out of the machine's memory to the console,
// or up to the first '$' when `to_dollar`.
void pc_dos_output(const PcRegs& regs, std::uint16_t count, bool to_dollar) {
  std::uint8_t chunk[PC_DOS_CHUNK];
  std::uint16_t filled = 0;
  for (std::uint16_t i = 0; to_dollar || i < count; ++i) {
    const std::uint8_t byte = pc_peekb(regs.ds, static_cast<std::uint16_t>(regs.dx + i));
    if (to_dollar && (byte == '$' || i == 0xFFFF)) break;
    chunk[filled++] = byte;
    if (filled == PC_DOS_CHUNK) {
      pc_console_write(chunk, filled);
      filled = 0;
    }
  }
  pc_console_write(chunk, filled);
}

}  // namespace

void pc_dos_service(PcRegs& regs) {
  const std::uint8_t vector = pc_low(regs.ax);
  switch (pc_high(regs.ax)) {
    case PC_DOS_PUT_CHAR: {
      const std::uint8_t byte = pc_low(regs.dx);
      pc_console_write(&byte, 1);
      regs.ax = pc_word(PC_DOS_PUT_CHAR, byte);
      break;
    }
    case PC_DOS_PUT_STRING:
      pc_dos_output(regs, 0, true);
      regs.ax = pc_word(PC_DOS_PUT_STRING, '$');
      break;
    case PC_DOS_SET_VECTOR: pc_vector_set(vector, PcFarPtr{regs.ds, regs.dx}); break;
    case PC_DOS_GET_VECTOR: {
      const PcFarPtr address = pc_vector_get(vector);
      regs.es = address.segment;
      regs.bx = address.offset;
      break;
    }
    case PC_DOS_WRITE:
      if (regs.bx != PC_DOS_STDOUT && regs.bx != PC_DOS_STDERR) {
        regs.ax = PC_DOS_INVALID_HANDLE;
        pc_dos_set_carry(regs, true);
        break;
      }
      pc_dos_output(regs, regs.cx, false);
      regs.ax = regs.cx;
      pc_dos_set_carry(regs, false);
      break;
    default: break;
  }
}
