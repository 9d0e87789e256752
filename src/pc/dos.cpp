/*
 * Answers the DOS calls for console output, interrupt vectors, date and time, and keeps the
 * environment block. Environment and clock base live in host variables that pc_dos_reset does not
 * clear. pc_dos_env_set changes only that host copy, and pc_dos_reset writes it into the machine's
 * memory, so variables must be set before pc_power_on to be seen there. Date and time are worked
 * out at each call from the clock base and the timer's ticks.
 */
#include "pc/dos.h"

#include "pc/console.h"
#include "pc/memory.h"
#include "pc/timer.h"
#include "pc/vectors.h"

namespace {

constexpr std::uint16_t PC_DOS_STDOUT = 1;
constexpr std::uint16_t PC_DOS_STDERR = 2;
constexpr std::uint16_t PC_DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t PC_DOS_CHUNK = 64;
constexpr std::int64_t PC_DOS_SECONDS_PER_DAY = 86400;

// The environment as it will stand in memory, kept across power-on.
char pc_dos_env[PC_DOS_ENV_SIZE];
std::uint16_t pc_dos_env_used;  // bytes of variables, not counting the final NUL
std::int64_t pc_dos_clock_seconds;
std::uint32_t pc_dos_clock_nanoseconds;

struct PcDosMoment {
  std::uint16_t year;
  std::uint8_t month, day, weekday, hour, minute, second, hundredths;
};

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void pc_dos_civil(std::int64_t days, PcDosMoment& moment) {
  // Moves day 0 to 1 March of year 0, so that a leap day ends its year. 1970-01-01 becomes day
  // 719468: era 4, day 135080 of it, year 369, day 306, shifted month 10, hence 1 January 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // The divisions take out the leap days passed so far, so a 366th day stays in its year: day 1460
  // gives (1460 - 1) / 365 = 3, where plain division would give 4.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  moment.year = static_cast<std::uint16_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  moment.month = static_cast<std::uint8_t>(month);
  moment.day = static_cast<std::uint8_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
}

// The local date and time now: the clock at power-on plus the ticks since.
PcDosMoment pc_dos_now() {
  constexpr std::uint64_t ns_per_s = 1000000000;
  // The clock's fraction is added before the split so that it carries into the seconds: 0.7 s at
  // power-on plus 0.6 s elapsed gives one more second and 30 hundredths.
  const std::uint64_t elapsed = pc_timer_tick_start(pc_timer_ticks()) + pc_dos_clock_nanoseconds;
  std::int64_t seconds = pc_dos_clock_seconds + static_cast<std::int64_t>(elapsed / ns_per_s);
  const std::uint8_t hundredths = static_cast<std::uint8_t>(elapsed % ns_per_s / (ns_per_s / 100));
  constexpr std::int64_t first = 3652 * PC_DOS_SECONDS_PER_DAY;  // 1980-01-01, the oldest date DOS can give
  // The clamp also keeps the count positive, which the division and remainder below need.
  if (seconds < first) seconds = first;
  const std::int64_t days = seconds / PC_DOS_SECONDS_PER_DAY;
  const std::int64_t of_day = seconds % PC_DOS_SECONDS_PER_DAY;
  PcDosMoment moment{};
  pc_dos_civil(days, moment);
  moment.weekday = static_cast<std::uint8_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
  moment.hour = static_cast<std::uint8_t>(of_day / 3600);
  moment.minute = static_cast<std::uint8_t>(of_day / 60 % 60);
  moment.second = static_cast<std::uint8_t>(of_day % 60);
  moment.hundredths = hundredths;
  return moment;
}

// An overlong text counts as PC_DOS_ENV_SIZE, which pc_dos_env_set then refuses as too large.
std::uint16_t pc_dos_strlen(const char* text) {
  std::uint16_t length = 0;
  while (text[length] != 0 && length < PC_DOS_ENV_SIZE) ++length;
  return length;
}

// Offset of the variable `name` (length `length`) in the block, or -1.
int pc_dos_env_find(const char* name, std::uint16_t length) {
  std::uint16_t at = 0;
  while (at < pc_dos_env_used) {
    const std::uint16_t entry = pc_dos_strlen(pc_dos_env + at);
    // The '=' must follow right after `length` characters, so PAT does not match PATH=C. Case
    // matters.
    bool same = entry > length && pc_dos_env[at + length] == '=';
    for (std::uint16_t i = 0; same && i < length; ++i) same = pc_dos_env[at + i] == name[i];
    if (same) return at;
    at = static_cast<std::uint16_t>(at + entry + 1);
  }
  return -1;
}

// Closes the gap by moving later variables down; `at` must be the start of a variable, as
// pc_dos_env_find returns it.
void pc_dos_env_remove(std::uint16_t at) {
  const std::uint16_t entry = static_cast<std::uint16_t>(pc_dos_strlen(pc_dos_env + at) + 1);
  for (std::uint16_t i = at; i + entry < pc_dos_env_used; ++i) pc_dos_env[i] = pc_dos_env[i + entry];
  pc_dos_env_used = static_cast<std::uint16_t>(pc_dos_env_used - entry);
}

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
    // Without a '$' the output ends after 65535 bytes; the 16-bit `i` would otherwise wrap to 0
    // and go round the segment again.
    if (to_dollar && (byte == '$' || i == 0xFFFF)) break;
    chunk[filled++] = byte;
    if (filled == PC_DOS_CHUNK) {
      pc_console_write(chunk, filled);
      filled = 0;
    }
  }
  // Sends the rest: 130 bytes go out as 64, 64 and 2. After an exact multiple of 64 the count is
  // 0, which pc_console_write ignores.
  pc_console_write(chunk, filled);
}

}  // namespace

// Results go back in `regs`; a function not listed leaves them unchanged, and only PC_DOS_WRITE
// reports through the carry flag.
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
    case PC_DOS_GET_DATE: {
      const PcDosMoment now = pc_dos_now();
      regs.cx = now.year;
      regs.dx = pc_word(now.month, now.day);
      regs.ax = pc_word(PC_DOS_GET_DATE, now.weekday);
      break;
    }
    case PC_DOS_GET_TIME: {
      const PcDosMoment now = pc_dos_now();
      regs.cx = pc_word(now.hour, now.minute);
      regs.dx = pc_word(now.second, now.hundredths);
      break;
    }
    case PC_DOS_GET_PSP: regs.bx = PC_DOS_PSP_SEGMENT; break;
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

void pc_dos_set_clock(std::int64_t local_seconds_at_power_on, std::uint32_t nanoseconds) {
  pc_dos_clock_seconds = local_seconds_at_power_on;
  // Kept below one second; whole seconds in the argument are dropped, not carried.
  pc_dos_clock_nanoseconds = nanoseconds % 1000000000;
}

bool pc_dos_env_set(const char* name, const char* value) {
  const std::uint16_t name_length = pc_dos_strlen(name);
  if (name_length == 0) return false;
  for (std::uint16_t i = 0; i < name_length; ++i) {
    if (name[i] == '=') return false;
  }
  const int old = pc_dos_env_find(name, name_length);
  const std::uint16_t value_length = pc_dos_strlen(value);
  const std::uint16_t old_size = old < 0 ? 0 : static_cast<std::uint16_t>(pc_dos_strlen(pc_dos_env + old) + 1);
  // name=value NUL, and the block's final NUL after it
  if (pc_dos_env_used - old_size + name_length + value_length + 3 > PC_DOS_ENV_SIZE) return false;
  // Removed only after the size check, so a refused value leaves the old one in place. The new
  // entry goes to the end of the block.
  if (old >= 0) pc_dos_env_remove(static_cast<std::uint16_t>(old));
  char* at = pc_dos_env + pc_dos_env_used;
  for (std::uint16_t i = 0; i < name_length; ++i) *at++ = name[i];
  *at++ = '=';
  for (std::uint16_t i = 0; i < value_length; ++i) *at++ = value[i];
  *at++ = 0;
  pc_dos_env_used = static_cast<std::uint16_t>(at - pc_dos_env);
  return true;
}

void pc_dos_env_clear() { pc_dos_env_used = 0; }

void pc_dos_reset() {
  pc_pokew(PC_DOS_PSP_SEGMENT, 0, 0x20CD);  // a PSP starts with INT 20h
  pc_pokew(PC_DOS_PSP_SEGMENT, PC_DOS_PSP_ENVIRONMENT, PC_DOS_ENV_SEGMENT);
  // The zeros after the last variable supply the block's final NUL.
  for (std::uint16_t i = 0; i < PC_DOS_ENV_SIZE; ++i) {
    pc_pokeb(PC_DOS_ENV_SEGMENT, i, i < pc_dos_env_used ? static_cast<std::uint8_t>(pc_dos_env[i]) : 0);
  }
}
