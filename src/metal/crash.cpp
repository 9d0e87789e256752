#include "metal/crash.h"

namespace {

constexpr const char* METAL_EXCEPTION_NAMES[] = {
    "divide error", "debug", "NMI", "breakpoint", "overflow", "bound range", "invalid opcode",
    "no coprocessor", "double fault", "coprocessor overrun", "invalid TSS", "segment not present",
    "stack fault", "general protection", "page fault", "reserved", "coprocessor error", "alignment check",
};
constexpr const char* METAL_CRASH_ADVICE = "Switch the PC off and on to start it again.";

// Appends to a row, never past its end.
struct CrashRow {
  char* cells;
  std::uint8_t length;
};

void crash_put(CrashRow& row, const char* text) {
  while (*text && row.length < METAL_CRASH_COLUMNS) row.cells[row.length++] = *text++;
}

void crash_put_hex(CrashRow& row, std::uint32_t value, int digits) {
  char text[11] = "0x";
  for (int i = 0; i < digits; ++i) {
    const std::uint32_t digit = (value >> (4 * (digits - 1 - i))) & 0xF;
    text[2 + i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
  }
  text[2 + digits] = 0;
  crash_put(row, text);
}

void crash_pad(CrashRow& row) {
  while (row.length < METAL_CRASH_COLUMNS) row.cells[row.length++] = ' ';
}

}  // namespace

void metal_crash_text(std::uint32_t vector, std::uint32_t error, std::uint32_t eip, char* rows) {
  CrashRow first{rows, 0};
  crash_put(first, "Pelorax stopped: exception ");
  crash_put_hex(first, vector, 2);
  if (vector < sizeof METAL_EXCEPTION_NAMES / sizeof METAL_EXCEPTION_NAMES[0]) {
    crash_put(first, " (");
    crash_put(first, METAL_EXCEPTION_NAMES[vector]);
    crash_put(first, ")");
  }
  crash_put(first, " at ");
  crash_put_hex(first, eip, 8);
  crash_put(first, " error ");
  crash_put_hex(first, error, 8);
  crash_pad(first);
  CrashRow second{rows + METAL_CRASH_COLUMNS, 0};
  crash_put(second, METAL_CRASH_ADVICE);
  crash_pad(second);
}
