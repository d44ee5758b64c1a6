/*
** waiting_period.cpp -- whether the waiting period after the current user's
** last own-handle change is still running.  add_days(wait_days, last change)
** is the first day on which a change is allowed again; a user without a
** last_change record, a holder of the privileged key, or wait_days 0 never
** waits.
*/
#include "module/shell/vidirero.h"

int in_waiting_period(void) {
  if (wait_days == 0 || holds_privileged_key()) {
    return 0;
  }
  struct last_change record;
  int found = find_record(lastchange_file, &record, usaptr->handle);
  dfaRstBlk();
  if (!found) {
    return 0;
  }
  return add_days(static_cast<uint16_t>(wait_days), record.date) > today();
}
