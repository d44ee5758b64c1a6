/*
** forced_do.cpp -- do_forced_change, carrying out a privileged user's change
** of another user's handle, right after check_forced_change answered 1.
**
** Design notes.  The change is made whether or not the target can be told:
**
**   onsysn(old_handle) --yes--> notice 70 injected --delivered--> path A3
**          |                              |
**          no                             refused ------------> path A4
**          v
**        path B
**
**   A3  copy the account, retire the target's in-memory account, re-log
**       (status 241) or disconnect him by channel bit 23, announce.
**   A4  disconnect him, announce, write the alert, copy the account.
**   B   copy the account, write the alert; nothing is shown to anybody.
**       An alert still waiting from an earlier forced change is updated,
**       and the account copy that change made is retired.
**
** Then, on every path: the old handle's keys go to the new one, the target's
** last_change record moves to the new handle with its date, message 72 is
** left for the acting user, the change is logged and shown on the console.
**
** Each account step selects the account file itself and restores the
** selection after it.  The target's channel is reached only through othusn/othusp/othuap, which
** announce_change reuses, so it is called after their last use.
*/
#include "module/shell/vidirero.h"

/* Inserts a copy of the stored account under old_handle, keyed by
** new_handle.  The stored record under the old handle is left as it is;
** nothing is inserted when it is not found. */
static void copy_account(const struct pending_pair *pending) {
  struct usracc stored;
  dfaSetBlk(accbb);
  if (dfaAcqLock(&stored, pending->old_handle, 0, DFA_EQUAL, 0)) {
    set_handle(stored.handle, pending->new_handle);
    dfaInsert(&stored);
  }
  dfaRstBlk();
}

/* Moves the last_change record under FROM, if there is one, to TO with its
** date: the target's waiting period runs on from his last own change. */
static void move_last_change(const char *from, const char *to) {
  struct last_change record;
  if (find_record(lastchange_file, &record, from)) {
    dfaDelete();
    set_handle(record.handle, to);
    dfaInsert(&record);
  }
  dfaRstBlk();
}

/* Leaves the change_alert that tells the target at his next logon under
** old_handle who changed his handle, when and to what.  An alert already
** waiting under the old handle is replaced in place, never duplicated, and
** the account copy under its previous new handle is retired, so that a
** chain of changes the target has not yet heard of ends in one live
** account. */
static void write_alert(const struct pending_pair *pending) {
  struct change_alert alert = {};
  int found = find_record(alert_file, &alert, pending->old_handle);
  char superseded[HANDLE_SIZE] = "";
  if (found && !sameas(alert.new_handle, pending->new_handle)) {
    set_handle(superseded, alert.new_handle);
  }
  set_handle(alert.new_handle, pending->new_handle);
  set_handle(alert.changed_by, usaptr->handle);
  alert.date = today();
  if (found) {
    dfaUpdate(&alert);
  } else {
    set_handle(alert.old_handle, pending->old_handle);
    dfaInsert(&alert);
  }
  dfaRstBlk();
  if (superseded[0] != '\0') {
    retire_stored_account(superseded);
  }
}

/* Path A: the target is on line, othusn/othusp/othuap designate him. */
static void change_target_on_line(struct pending_pair *pending) {
  int to_client = (othusp->flags & CHANNEL_CLIENT) != 0;

  set_handle(pending->old_handle, othuap->handle);
  setmbk(ren_messages);
  if (announce_bell) {
    ring_bell(1);
  }
  prfmsg(MSG_FORCED_NOTICE, usaptr->handle, pending->new_handle, to_client ? "disconnected" : "relogged");
  int delivered = injoth();
  rstmbk();

  if (delivered) {
    copy_account(pending);
    retire_account(othuap);
    if (to_client) {
      bbsdsc(othusn);
    } else {
      btuinj(othusn, RELOG_STATUS);
    }
    if (announce_changes) {
      announce_change(pending->new_handle);
    }
  } else {
    bbsdsc(othusn);
    if (announce_changes) {
      announce_change(pending->new_handle);
    }
    write_alert(pending);
    copy_account(pending);
  }
}

/* Path B: the target is away.  The account file's selection is restored
** before the alert is written. */
static void change_target_away(struct pending_pair *pending) {
  struct usracc stored;
  dfaSetBlk(accbb);
  if (dfaAcqLock(&stored, pending->old_handle, 0, DFA_EQUAL, 0)) {
    set_handle(pending->old_handle, stored.handle);
    set_handle(stored.handle, pending->new_handle);
    dfaInsert(&stored);
  }
  dfaRstBlk();
  write_alert(pending);
}

void do_forced_change(void) {
  REQUIRES(change_was_checked(CHECKED_FORCED));
  forget_checked_change();
  struct pending_pair *pending = &pending_change[usrnum];

  if (onsysn(pending->old_handle, 1)) {
    change_target_on_line(pending);
  } else {
    change_target_away(pending);
  }

  move_keys(pending->old_handle, pending->new_handle);
  move_last_change(pending->old_handle, pending->new_handle);

  setmbk(ren_messages);
  prfmsg(MSG_FORCED_DONE, pending->old_handle, pending->new_handle);
  rstmbk();

  log_change();
  if (console_audit) {
    shocst("USER HANDLE CHANGE FORCED", "%s CHG %s", usaptr->handle, pending->old_handle);
    shocst("NEW HANDLE BY FORCED CHANGE", "%s", pending->new_handle);
  }
}
