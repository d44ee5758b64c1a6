/*
** proposal.cpp -- substate 2 of the terminal dialogue: the user proposes
** his new handle.
**
** The whole typed line, blanks included, is the proposal.  It is judged in
** the host's input buffer (where normalisation may rewrite it) and copied
** into the channel's pending new_handle only once accepted, so no line,
** however long, reaches the 30-byte field.
*/
#include "module/frontends/dialogue.h"

void refuse_cannot_pay(void) {
  show_message(MSG_CANNOT_PAY, static_cast<int>(credit_charge), static_cast<int>(day_charge), l2as(usaptr->credits),
               usaptr->days_left);
  usrptr->substate = SUBSTATE_MENU;
  show_menu();
}

static void judge_proposal(void) {
  rstrin();
  const int result = validate_handle(input);
  struct pending_pair *change = &pending_change[usrnum];
  setmbk(ren_messages);
  if (result > 0) {
    set_handle(change->new_handle, input);
    remember_shown_change();
    prfmsg(MSG_CONFIRM_OWN, change->new_handle);
    usrptr->substate = SUBSTATE_CONFIRM_OWN;
  } else {
    format_refusal(result, input, MSG_IN_USE);
    prfmsg(MSG_ASK_NEW_HANDLE);
  }
  send_block();
  parsin();
}

int16_t propose_handle(void) {
  if (!can_pay()) {
    refuse_cannot_pay();
    return 1;
  }
  if (is_word("?")) {
    setmbk(ren_messages);
    prfmsg(MSG_HELP_NEW_HANDLE);
    show_not_normalised_note();
    prfmsg(MSG_ASK_NEW_HANDLE);
    send_block();
  } else if (is_word("X")) {
    show_menu();
    usrptr->substate = SUBSTATE_MENU;
  } else if (margc == 0) {
    show_message(MSG_ASK_NEW_HANDLE);
  } else {
    judge_proposal();
  }
  return 1;
}
