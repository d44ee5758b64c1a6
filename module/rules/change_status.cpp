/*
** change_status.cpp -- sums the current user's standing up in one code for
** the client requests: no use key, waiting, cannot pay, may change, or
** privileged.  With no waiting period the user may change; whether he can
** pay is then left to the charge at the check.
*/
#include "module/shell/vidirero.h"

int16_t change_status(void) {
  if (!haskey(use_key)) {
    return STANDING_NO_KEY;
  }
  if (holds_privileged_key()) {
    return STANDING_PRIVILEGED;
  }
  if (wait_days == 0) {
    return STANDING_MAY_CHANGE;
  }
  if (in_waiting_period()) {
    return STANDING_WAITING;
  }
  return can_pay() ? STANDING_MAY_CHANGE : STANDING_CANNOT_PAY;
}
