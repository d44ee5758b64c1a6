/*
** agent_read.cpp -- ren_agent_read, the client's read requests: the user's
** standing ("sau:renentry"), the welcome ("sau:renwelcome"), the help for
** his standing ("sau:renhelp") and the reason why the channel's pending
** change would be refused ("sau:failreason").
**
** Every request ends with one answer, whose result is returned to the host;
** the one exception is "sau:renhelp" from a user who lacks use_key, which is
** not answered at all.  Texts go out on one line, except the refusal text
** of "sau:failreason", which keeps its newlines.
*/
#include "module/frontends/agent.h"

static const char *will_word(int32_t option) { return option ? "will" : "won't"; }

/* "sau:renentry": the standing as a signed 16-bit little-endian value. */
static int answer_entry(void) {
  int16_t standing = change_status();
  return rsp2read(0, sizeof standing, &standing, 0);
}

/* "sau:renwelcome": the rules that apply to the user. */
static int answer_welcome(void) {
  int16_t standing = change_status();
  clrprf();
  setmbk(ren_messages);
  if (standing == STANDING_PRIVILEGED) {
    prfmsg(MSG_CLIENT_WELCOME_PRIV);
  } else {
    prfmsg(MSG_CLIENT_WELCOME, wait_days, credit_charge, day_charge);
  }
  if (!normalise_handles) {
    prfmsg(MSG_CLIENT_WELCOME_END);
  }
  rstmbk();
  flatten_newlines(prfbuf);
  return r2rprf(0);
}

/* Formats the help for STANDING 1 to 4 into the emptied output buffer. */
static void show_help(int16_t standing) {
  clrprf();
  setmbk(ren_messages);
  switch (standing) {
    case STANDING_WAITING: show_waiting_help(); break;
    case STANDING_CANNOT_PAY:
      prfmsg(MSG_CLIENT_HELP_NO_PAY, day_charge, credit_charge,
             day_based_class() ? spr("%d", usaptr->days_left) : "UNLIMITED", l2as(usaptr->credits));
      break;
    case STANDING_MAY_CHANGE:
      prfmsg(MSG_CLIENT_HELP_MAY, will_word(forward_mail), will_word(copy_registry), wait_days,
             day_based_class() ? spr("%d days", day_charge) : spr("%d credits", credit_charge));
      break;
    default: prfmsg(MSG_CLIENT_HELP_PRIV, will_word(forward_mail), will_word(copy_registry)); break;
  }
  if (standing >= STANDING_MAY_CHANGE && !normalise_handles) {
    prfmsg(MSG_NOT_NORMALISED);
  }
  rstmbk();
}

/* "sau:renhelp": what the user's standing means for him. */
static int answer_help(void) {
  int16_t standing = change_status();
  if (standing == STANDING_NO_KEY) {
    return 0;
  }
  show_help(standing);
  flatten_newlines(prfbuf);
  return r2rprf(0);
}

/* "sau:failreason": the pending change checked again; an empty old_handle
** means the user's own handle.  Nothing is charged. */
static int answer_fail_reason(void) {
  if (pending_change[usrnum].old_handle[0] == '\0') {
    check_own_request(0);
  } else {
    check_forced_change();
  }
  return r2rprf(0);
}

int ren_agent_read(int ignored, struct agentreq *request) {
  (void)ignored;
  if (!stdchk(client_key)) {
    return rejectreq();
  }
  const char *name = cnvs2d(request);
  if (sameas(name, "sau:renentry")) {
    return answer_entry();
  }
  if (sameas(name, "sau:renwelcome")) {
    return answer_welcome();
  }
  if (sameas(name, "sau:renhelp")) {
    return answer_help();
  }
  if (sameas(name, "sau:failreason")) {
    return answer_fail_reason();
  }
  return rejectreq();
}
