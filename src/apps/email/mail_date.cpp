// The message's date: the local date and time from DOS, and the zone from the
// TZ variable of the environment (kernel/calendar.h).
#include "apps/email/mail_parts.h"
#include "kernel/calendar.h"

namespace {

constexpr const char* MAIL_WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MAIL_MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "+hhmm" or "-hhmm" east of UTC; "-0000" (zone not known) when TZ is missing
// or not in its form.
void mail_put_zone(MailWriter* w) {
  std::int16_t east = 0;
  if (!kern_zone(&east)) {
    mail_put(w, "-0000");
    return;
  }
  mail_put_byte(w, east < 0 ? '-' : '+');
  const auto minutes = static_cast<std::uint16_t>(east < 0 ? -east : east);
  mail_put_number(w, static_cast<std::uint16_t>(minutes / 60), 2);
  mail_put_number(w, static_cast<std::uint16_t>(minutes % 60), 2);
}

}  // namespace

void mail_put_date_header(MailWriter* w) {
  const KernLocalTime c = kern_local_time();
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
  const KernLocalTime c = kern_local_time();
  mail_put_number(w, c.year, 4);
  mail_put_number(w, c.month, 2);
  mail_put_number(w, c.day, 2);
  mail_put_number(w, c.hour, 2);
  mail_put_number(w, c.minute, 2);
  mail_put_number(w, c.second, 2);
  mail_put_number(w, c.hundredths, 2);
}
