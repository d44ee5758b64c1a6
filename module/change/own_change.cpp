/*
** own_change.cpp -- a user changing his own handle: the last check, which
** takes the charge, and the change itself.
**
** The front-ends put the present handle and the proposal in the channel's
** pending_change and call check_own_change, then do_own_change only when it
** answered 1, within the same host call.  Both leave their messages in the
** output buffer for the caller to send.  The in-memory account keeps the
** old handle throughout; the account file gets a copy under the new one.
*/
#include "module/shell/vidirero.h"

/* Message 50: the user cannot pay for the change. */
static void show_cannot_pay_charge(void) {
  const char *days_text = usaptr->days_left != 0 ? spr("%u", usaptr->days_left) : "UNLIMITED";
  setmbk(ren_messages);
  prfmsg(MSG_CANNOT_PAY_CHARGE, static_cast<int>(credit_charge), static_cast<int>(day_charge), l2as(usaptr->credits),
         days_text);
  rstmbk();
}

/* The judgement without the charge, shared with the client's checks, which
** must not charge (only the request that makes the change does). */
int check_own_change_only(void) {
  clrprf();
  if (refuse_while_forwarding()) {
    return -1;
  }
  struct pending_pair *change = &pending_change[usrnum];
  int result = validate_handle(change->new_handle);
  if (result <= 0) {
    show_check_refusal(result);
    return -1;
  }
  if (!can_pay()) {
    show_cannot_pay_charge();
    return 0;
  }
  return 1;
}

int check_own_change(void) {
  int result = check_own_change_only();
  if (result != 1) {
    return result;
  }
  if (charge_change()) {
    note_checked_change(CHECKED_OWN);
    return 1;
  }
  show_cannot_pay_charge();
  return 0;
}

/* Inserts a copy of the stored account under the new handle and retires the
** in-memory account that keeps the old one.  The copy keeps the stored
** flags; the stored record under the old handle is not rewritten. */
static void copy_account(const char *new_handle) {
  struct usracc stored;
  if (find_record(accbb, &stored, usaptr->handle)) {
    set_handle(stored.handle, new_handle);
    retire_account(usaptr);
    dfaInsert(&stored);
  }
  dfaRstBlk();
}

/* The waiting period restarts under the new handle, dated today; a record
** already stored under the new handle (left by a former owner of that
** handle) is replaced, so it cannot date the user's next change. */
static void restart_waiting_period(const char *new_handle) {
  if (find_record(lastchange_file, nullptr, usaptr->handle)) {
    dfaDelete();
  }
  dfaRstBlk();
  struct last_change record = {};
  set_handle(record.handle, new_handle);
  record.date = today();
  if (find_record(lastchange_file, nullptr, new_handle)) {
    dfaUpdate(&record);
  } else {
    dfaInsert(&record);
  }
  dfaRstBlk();
}

/* The closing message; with forward_mail on, forwarding starts last. */
static void close_change(const char *new_handle) {
  const bool client = (usrptr->flags & CHANNEL_CLIENT) != 0;
  setmbk(ren_messages);
  if (!forward_mail) {
    prfmsg(MSG_DONE_CLOSING, new_handle, client ? "disconnected" : "re-logged");
    rstmbk();
    return;
  }
  if (client) {
    prfmsg(MSG_DONE_FORWARD_DISCONNECT);
    prfmsg(MSG_DONE_CLOSING, new_handle, "disconnected");
  } else {
    prfmsg(MSG_DONE_FORWARD_RELOG);
    usrptr->flags |= CHANNEL_FORWARDING;
  }
  rstmbk();
  start_forwarding(new_handle);
}

void do_own_change(void) {
  REQUIRES(change_was_checked(CHECKED_OWN));
  forget_checked_change();
  const char *new_handle = pending_change[usrnum].new_handle;
  copy_account(new_handle);
  move_keys(usaptr->handle, new_handle);
  log_change();
  if (announce_changes) {
    announce_change(new_handle);
  }
  if (console_audit) {
    shocst("USER CHANGED OWN HANDLE", "%s to %s", usaptr->handle, new_handle);
  }
  restart_waiting_period(new_handle);
  if (copy_registry) {
    copy_registry_entry();
  }
  close_change(new_handle);
}
