/*
** add_days.cpp -- date arithmetic on the host's packed dates (day bits 0-4,
** month bits 5-8, years since 1980 bits 9-15).
**
** The calendar has a 29th of February in every year whose offset from 1980
** is a multiple of 4, with no century exception.  Depends only on the host's
** header types, so the unit tests compile this file directly against a
** reference calendar.
*/
#include "module/shell/vidirero.h"

enum { LAST_YEAR_OFFSET = 127 };

static unsigned month_length(unsigned year_offset, unsigned month) {
  static const unsigned lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year_offset % 4 == 0) {
    return 29;
  }
  return lengths[(month - 1) % 12];
}

/* A sum past 31 December 2107 has no packed date; it stops at that last
** day, so a date far ahead still compares as later than every real one.  A
** stored day past the end of its month (a corrupt record) counts from the
** month's last day, so that the sum never runs into the month's bits. */
uint16_t add_days(uint16_t days, uint16_t date) {
  unsigned year = date >> 9;
  unsigned month = (date >> 5) & 0x0f;
  unsigned day = date & 0x1f;
  unsigned left = days;
  while (left > 0) {
    const unsigned length = month_length(year, month);
    if (day > length) {
      day = length;
    }
    unsigned rest = length - day;
    if (rest >= left) {
      day += left;
      break;
    }
    left -= rest;
    day = 0;
    if (++month > 12) {
      month = 1;
      if (++year > LAST_YEAR_OFFSET) {
        return static_cast<uint16_t>(LAST_YEAR_OFFSET * 512 + 12 * 32 + 31);
      }
    }
  }
  return static_cast<uint16_t>(year * 512 + month * 32 + day);
}
