/*
** can_pay.cpp -- whether the current user could pay for an own-handle
** change now: free for the privileged, otherwise more credits than the
** credit charge, or (day-based class) more days than the day charge, or no
** charge at all.  Both comparisons are strict.
*/
#include "module/shell/vidirero.h"

int can_pay(void) {
  if (holds_privileged_key()) {
    return 1;
  }
  if (usaptr->credits > credit_charge) {
    return 1;
  }
  if (day_based_class() && usaptr->days_left > day_charge) {
    return 1;
  }
  return credit_charge == 0 && day_charge == 0;
}
