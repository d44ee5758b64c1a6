/*
** confirmation.cpp -- substates 4 and 5 of the terminal dialogue: the user
** confirms his own-handle change, and afterwards waits for "ok" to be
** re-logged while his mail is forwarded.
**
** The confirmation shows, and "Y" makes, the proposal accepted in substate
** 2 (shown_change.cpp); a client request that replaced the channel's
** pending pair meanwhile makes "Y" refuse the change.  The wait for "ok"
** names the handle the forwarding sends the mail to.
*/
#include "module/frontends/dialogue.h"

/* "Y" at the confirmation: the pending pair still the one shown, the last
** check, then the change, back to back. */
static void make_own_change(void) {
  if (!pending_is_shown(0)) {
    setmbk(ren_messages);
    prfmsg(MSG_CHANGE_REPLACED, usaptr->handle, shown_change()->new_handle);
    prfmsg(MSG_ASK_NEW_HANDLE);
    send_block();
    usrptr->substate = SUBSTATE_NEW_HANDLE;
    return;
  }
  struct pending_pair *change = &pending_change[usrnum];
  set_handle(change->old_handle, usaptr->handle);
  const int checked = check_own_change();
  if (checked < 0) {
    outprf(usrnum);
    show_message(MSG_ASK_NEW_HANDLE);
    usrptr->substate = SUBSTATE_NEW_HANDLE;
    return;
  }
  if (checked == 0) {
    outprf(usrnum);
    show_menu();
    usrptr->substate = SUBSTATE_MENU;
    return;
  }
  do_own_change();
  outprf(usrnum);
  if (forward_mail) {
    usrptr->substate = SUBSTATE_AWAIT_RELOG;
    return;
  }
  show_message(MSG_RELOGGING);
  btuinj(usrnum, RELOG_STATUS);
}

int16_t confirm_own_change(void) {
  if (!can_pay()) {
    refuse_cannot_pay();
    return 1;
  }
  const char *new_handle = shown_change()->new_handle;
  if (is_word("?")) {
    setmbk(ren_messages);
    prfmsg(MSG_HELP_CONFIRM_OWN);
    prfmsg(MSG_CONFIRM_OWN, new_handle);
    send_block();
  } else if (is_word("X") || is_word("N")) {
    show_message(MSG_ASK_NEW_HANDLE);
    usrptr->substate = SUBSTATE_NEW_HANDLE;
  } else if (is_word("Y")) {
    make_own_change();
  } else {
    show_message(MSG_CONFIRM_OWN, new_handle);
  }
  return 1;
}

int16_t await_relog(void) {
  if (is_word("ok")) {
    show_message(MSG_RELOGGING);
    btuinj(usrnum, RELOG_STATUS);
  } else {
    show_message(MSG_FORWARD_DONE, forwarding_handle());
  }
  return 1;
}
