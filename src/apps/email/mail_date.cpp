// The message's date: the local date and time from DOS, and the zone from the
// TZ variable of the environment ("UTC-01:00" is one hour east of UTC: the
// POSIX sign counts hours west).
#include "apps/email/mail_parts.h"
#include "kernel/environment.h"
#include "pc/dos.h"

namespace {

constexpr std::uint8_t MAIL_TZ_SIZE = 16;
constexpr const char* MAIL_WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MAIL_MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct MailClock {
  std::uint16_t year;
  std::uint8_t month, day, weekday, hour, minute, second, hundredths;
};

// Date and time read back to back: when the date has moved on meanwhile (the
// time just passed midnight), the date is read again.
MailClock mail_clock() {
  MailClock clock{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    PcRegs date{};
    date.ax = pc_word(PC_DOS_GET_DATE, 0);
    pc_int(PC_INT_DOS, date);
    PcRegs time{};
    time.ax = pc_word(PC_DOS_GET_TIME, 0);
    pc_int(PC_INT_DOS, time);
    clock.year = date.cx;
    clock.month = pc_high(date.dx);
    clock.day = pc_low(date.dx);
    clock.weekday = pc_low(date.ax);
    clock.hour = pc_high(time.cx);
    clock.minute = pc_low(time.cx);
    clock.second = pc_high(time.dx);
    clock.hundredths = pc_low(time.dx);
    PcRegs again{};
    again.ax = pc_word(PC_DOS_GET_DATE, 0);
    pc_int(PC_INT_DOS, again);
    if (again.dx == date.dx && again.cx == date.cx) break;
  }
  return clock;
}

bool mail_digits(const char* text, std::uint8_t count, std::uint16_t* value) {
  *value = 0;
  for (std::uint8_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = static_cast<std::uint16_t>(*value * 10 + (text[i] - '0'));
  }
  return true;
}

// "+hhmm" or "-hhmm" east of UTC from TZ's "UTC" sign hh[:mm]; "-0000" (zone
// not known) when TZ is missing or not in that form.
void mail_put_zone(MailWriter* w) {
  char tz[MAIL_TZ_SIZE];
  std::uint16_t hours = 0, minutes = 0;
  const bool set = kern_getenv("TZ", tz, sizeof tz) == 1;
  const bool prefix = set && tz[0] == 'U' && tz[1] == 'T' && tz[2] == 'C';
  const char sign = prefix ? tz[3] : '\0';
  bool valid = (sign == '+' || sign == '-') && mail_digits(tz + 4, 2, &hours) && hours <= 24;
  if (valid && tz[6] == ':') valid = mail_digits(tz + 7, 2, &minutes) && minutes < 60 && tz[9] == '\0';
  else if (valid) valid = tz[6] == '\0';
  if (!valid) {
    mail_put(w, "-0000");
    return;
  }
  const bool west = sign == '+' && (hours != 0 || minutes != 0);
  mail_put_byte(w, west ? '-' : '+');
  mail_put_number(w, hours, 2);
  mail_put_number(w, minutes, 2);
}

}  // namespace

void mail_put_date_header(MailWriter* w) {
  const MailClock c = mail_clock();
  mail_put(w, "Date: ");
  mail_put(w, MAIL_WEEKDAYS[c.weekday % 7]);
  mail_put(w, ", ");
  mail_put_number(w, c.day, 1);
  mail_put_byte(w, ' ');
  mail_put(w, MAIL_MONTHS[(c.month + 11) % 12]);
  mail_put_byte(w, ' ');
  mail_put_number(w, c.year, 4);
  mail_put_byte(w, ' ');
  mail_put_number(w, c.hour, 2);
  mail_put_byte(w, ':');
  mail_put_number(w, c.minute, 2);
  mail_put_byte(w, ':');
  mail_put_number(w, c.second, 2);
  mail_put_byte(w, ' ');
  mail_put_zone(w);
  mail_put(w, "\r\n");
}

void mail_put_timestamp(MailWriter* w) {
  const MailClock c = mail_clock();
  mail_put_number(w, c.year, 4);
  mail_put_number(w, c.month, 2);
  mail_put_number(w, c.day, 2);
  mail_put_number(w, c.hour, 2);
  mail_put_number(w, c.minute, 2);
  mail_put_number(w, c.second, 2);
  mail_put_number(w, c.hundredths, 2);
}
