/*
** agent_common.cpp -- what the client request handlers share: the one-line
** form of texts sent to the graphical client, the waiting-period text, and
** the judgement of an own-handle change asked for by a client.
**
** A client judges and makes an own-handle change by the terminal's rules:
** while his waiting period runs he is refused with the text that
** "sau:renhelp" shows him (message 25), and only the request that makes the
** change takes the charge; "sau:checkchange" and "sau:failreason" judge it,
** ability to pay included, without charging.
*/
#include "module/frontends/agent.h"

void flatten_newlines(char *text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n') {
      *text = ' ';
    }
  }
}

void show_waiting_help(void) {
  struct last_change record = {};
  find_record(lastchange_file, &record, usaptr->handle);
  dfaRstBlk();
  clrprf();
  setmbk(ren_messages);
  prfmsg(MSG_CLIENT_HELP_WAITING, wait_days, ncdate(record.date),
         ncdate(add_days(static_cast<uint16_t>(wait_days), record.date)));
  rstmbk();
}

int check_own_request(int take_charge) {
  if (change_status() == STANDING_WAITING) {
    show_waiting_help();
    return 0;
  }
  return take_charge ? check_own_change() : check_own_change_only();
}
