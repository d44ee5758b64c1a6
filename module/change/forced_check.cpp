/*
** forced_check.cpp -- check_forced_change, the last judgement before a
** privileged user's change of another user's handle is carried out.
**
** The front-ends place the target's handle (as typed or sent) and the
** proposal in the acting user's pending_change.  The check makes sure the
** target has an account, puts the handle in the form the account file
** stores into old_handle, so that every later step keys and shows that
** form, and judges the proposal again.  It writes no file; the caller runs
** do_forced_change only when it answers 1.  While the acting user's own
** mail is still being forwarded on his channel, no forced change is made
** from it either (message 76).
*/
#include "module/shell/vidirero.h"

int refuses_forced_change(int result) { return result <= HANDLE_BAD_CHARACTER && result >= HANDLE_IN_USE; }

int check_forced_change(void) {
  struct pending_pair *pending = &pending_change[usrnum];
  struct usracc target;

  clrprf();
  if (refuse_while_forwarding()) {
    return 0;
  }
  if (!find_record(accbb, &target, pending->old_handle)) {
    setmbk(ren_messages);
    prfmsg(MSG_NO_SUCH_ACCOUNT, pending->old_handle);
    rstmbk();
    dfaRstBlk();
    return 0;
  }
  dfaRstBlk();
  set_handle(pending->old_handle, target.handle);

  int result = validate_handle(pending->new_handle);
  if (refuses_forced_change(result)) {
    show_check_refusal(result);
    return 0;
  }
  note_checked_change(CHECKED_FORCED);
  return 1;
}
