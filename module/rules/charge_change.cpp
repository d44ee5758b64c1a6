/*
** charge_change.cpp -- takes the charge of an own-handle change.
**
** Credits are tried first, then days for a day-based class.  The charged
** field is reduced in the in-memory account and then written, alone, into
** the stored account record; every other stored field stays as stored.
*/
#include "module/shell/vidirero.h"

enum charged_field { CHARGE_CREDITS, CHARGE_DAYS };

static void store_charged_field(enum charged_field field) {
  struct usracc stored;
  if (find_record(accbb, &stored, usaptr->handle)) {
    if (field == CHARGE_CREDITS) {
      stored.credits = usaptr->credits;
    } else {
      stored.days_left = usaptr->days_left;
    }
    dfaUpdate(&stored);
  }
  dfaRstBlk();
}

int charge_change(void) {
  if (holds_privileged_key()) {
    return 1;
  }
  if (credit_charge == 0 && day_charge == 0) {
    return 1;
  }
  if (usaptr->credits > credit_charge) {
    usaptr->credits -= credit_charge;
    store_charged_field(CHARGE_CREDITS);
    return 1;
  }
  if (day_based_class() && usaptr->days_left > day_charge) {
    usaptr->days_left = static_cast<uint16_t>(usaptr->days_left - day_charge);
    store_charged_field(CHARGE_DAYS);
    return 1;
  }
  return 0;
}
