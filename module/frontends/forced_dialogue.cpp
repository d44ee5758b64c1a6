/*
** forced_dialogue.cpp -- the terminal dialogue of a forced change: the steps
** of ren_input for substates 3, 6 and 7, reached by a holder of
** privileged_key who chose "O" in the main menu.
**
** Design notes.  pending_change[usrnum] carries the change being prepared:
** old_handle is written in substate 3 from the account record found (never
** from the typed line, so it always fits and shows the stored form), and
** new_handle in substate 6 from an accepted proposal.  The confirmation
** shows, and "Y" makes, the pair accepted in substate 6 (shown_change.cpp):
** when a client request on the channel replaced the pending pair meanwhile,
** "Y" refuses the change (77) and asks for the user to change again (44).
**
**   3 naming the user   --account found (69)----------------> 6
**   3                   --"X" (menu)------------------------> 1
**   6 new handle        --accepted (52)---------------------> 7
**   6                   --"X" (44)--------------------------> 3
**   7 confirming        --"Y", check passes, change, menu---> 1
**   7                   --"Y" refused (its refusal, 43)-----> 6
**   7                   --"Y", pending pair replaced (77, 44)-> 3
**   7                   --"X" or "N" (69)-------------------> 6
**
** Every other line repeats the substate's prompt or help.  Each message is
** sent to the user before the step returns, and every step answers 1: the
** acting user never leaves the module from here.
*/
#include "module/frontends/dialogue.h"

/* Substate 3: the user names the account to change. */
static void name_target(struct pending_pair *pending) {
  if (is_word("?")) {
    setmbk(ren_messages);
    prfmsg(MSG_HELP_TARGET);
    show_not_normalised_note();
    prfmsg(MSG_ASK_TARGET);
    send_block();
  } else if (is_word("X")) {
    show_menu();
    usrptr->substate = SUBSTATE_MENU;
  } else if (margc == 0) {
    setmbk(ren_messages);
    prfmsg(MSG_ASK_TARGET);
    send_block();
  } else {
    struct usracc target;
    rstrin();
    dfaSetBlk(accbb);
    int found = dfaAcqLock(&target, input, 0, DFA_EQUAL, 0);
    dfaRstBlk();
    setmbk(ren_messages);
    if (found) {
      set_handle(pending->old_handle, target.handle);
      prfmsg(MSG_ASK_TARGET_NEW, pending->old_handle);
      usrptr->substate = SUBSTATE_TARGET_NEW_HANDLE;
    } else {
      prfmsg(MSG_NO_SUCH_ACCOUNT, input);
      prfmsg(MSG_ASK_TARGET);
    }
    send_block();
    parsin();
  }
}

/* Substate 6: the user proposes the target's new handle. */
static void propose_target_handle(struct pending_pair *pending) {
  if (is_word("?")) {
    setmbk(ren_messages);
    prfmsg(MSG_HELP_TARGET_NEW);
    show_not_normalised_note();
    prfmsg(MSG_ASK_TARGET_NEW, pending->old_handle);
    send_block();
  } else if (is_word("X")) {
    setmbk(ren_messages);
    prfmsg(MSG_ASK_TARGET);
    send_block();
    usrptr->substate = SUBSTATE_NAME_TARGET;
  } else if (margc == 0) {
    setmbk(ren_messages);
    prfmsg(MSG_ASK_TARGET_NEW, pending->old_handle);
    send_block();
  } else {
    rstrin();
    int result = validate_handle(input);
    setmbk(ren_messages);
    if (refuses_forced_change(result)) {
      format_refusal(result, input, MSG_IN_USE);
      prfmsg(MSG_ASK_TARGET_NEW_AGAIN, pending->old_handle);
    } else {
      set_handle(pending->new_handle, input);
      remember_shown_change();
      prfmsg(MSG_CONFIRM_FORCED, pending->old_handle, pending->new_handle);
      usrptr->substate = SUBSTATE_CONFIRM_FORCED;
    }
    send_block();
    parsin();
  }
}

/* Substate 7, "Y": the change itself, checked once more, when the pending
** pair is still the one shown. */
static void make_forced_change(struct pending_pair *pending) {
  if (!pending_is_shown(1)) {
    setmbk(ren_messages);
    prfmsg(MSG_CHANGE_REPLACED, shown_change()->old_handle, shown_change()->new_handle);
    prfmsg(MSG_ASK_TARGET);
    send_block();
    usrptr->substate = SUBSTATE_NAME_TARGET;
    return;
  }
  if (check_forced_change() == 1) {
    do_forced_change();
    outprf(usrnum);
    show_menu();
    usrptr->substate = SUBSTATE_MENU;
  } else {
    setmbk(ren_messages);
    prfmsg(MSG_ASK_TARGET_NEW_AGAIN, pending->old_handle);
    send_block();
    usrptr->substate = SUBSTATE_TARGET_NEW_HANDLE;
  }
}

/* Substate 7: the user confirms the change. */
static void confirm_forced_change(struct pending_pair *pending) {
  if (is_word("Y")) {
    make_forced_change(pending);
    return;
  }
  const struct pending_pair *shown = shown_change();
  setmbk(ren_messages);
  if (is_word("?")) {
    prfmsg(MSG_HELP_CONFIRM_FORCED);
    prfmsg(MSG_CONFIRM_FORCED, shown->old_handle, shown->new_handle);
  } else if (is_word("X") || is_word("N")) {
    prfmsg(MSG_ASK_TARGET_NEW, pending->old_handle);
    usrptr->substate = SUBSTATE_TARGET_NEW_HANDLE;
  } else {
    prfmsg(MSG_CONFIRM_FORCED, shown->old_handle, shown->new_handle);
  }
  send_block();
}

int16_t forced_dialogue(int substate) {
  struct pending_pair *pending = &pending_change[usrnum];
  switch (substate) {
    case SUBSTATE_NAME_TARGET: name_target(pending); break;
    case SUBSTATE_TARGET_NEW_HANDLE: propose_target_handle(pending); break;
    case SUBSTATE_CONFIRM_FORCED: confirm_forced_change(pending); break;
    default: return 0;
  }
  return 1;
}
