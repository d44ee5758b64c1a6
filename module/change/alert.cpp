/*
** alert.cpp -- the offline-change alert at logon.
**
** A forced change that could not reach its target leaves a change_alert
** keyed by his old handle.  At the next logon under that handle, whichever
** of the module's two logon entries runs first -- ren_check_password in the
** host's password-check vector, or ren_connect_hook -- finds the alert,
** deletes it, retires the old account in memory and on file, tells the user
** who changed his handle, when and to what (message 71), and sends him off.
** Since the alert is deleted before anything is shown, the other entry on
** the same logon finds nothing and the user sees the message once.
*/
#include "module/shell/vidirero.h"

/* Delivers the output buffer to the current channel itself, as injoth does
** to othusn; usrnum is kept. */
static void inject_to_self(void) {
  int self = usrnum;
  othusn = self;
  injoth();
  usrnum = self;
}

/* Finds, deletes and shows the current user's alert, as described above.
** Returns 1 when there was one (the user is then on his way off), else 0. */
static int check_alert(void) {
  struct change_alert alert;

  if (!find_record(alert_file, &alert, usaptr->handle)) {
    dfaRstBlk();
    return 0;
  }
  dfaDelete();
  retire_account(usaptr);
  retire_stored_account(usaptr->handle);

  setmbk(ren_messages);
  if (announce_bell) {
    ring_bell(1);
  }
  if (usrptr->flags & CHANNEL_CLIENT) {
    prfmsg(MSG_ALERT, alert.changed_by, ncdate(alert.date), alert.new_handle);
    inject_to_self();
    rstmbk();
    dfaRstBlk();
    bbsdsc(usrnum);
  } else {
    byenow(MSG_ALERT, alert.changed_by, ncdate(alert.date), alert.new_handle);
    rstmbk();
    dfaRstBlk();
  }
  return 1;
}

int ren_check_password(const char *password) {
  if (!previous_chkpsw(password)) {
    return 0;
  }
  return check_alert() ? 0 : 1;
}

int ren_connect_hook(void) { return check_alert(); }
