/*
** agent.h -- what the client request handlers (agent_read.cpp,
** agent_write.cpp) share: the one-line form of texts sent to the graphical
** client, the waiting-period text and the judgement of an own-handle change
** asked for by a client.
**
** Internal to frontends/; the routines the host calls are in vidirero.h.
*/
#ifndef VIDIRERO_AGENT_H
#define VIDIRERO_AGENT_H

#include "module/shell/vidirero.h"

/* Turns every newline of TEXT into a blank, in place. */
void flatten_newlines(char *text);
/* Empties the output buffer and formats message 25, the waiting-period help:
** wait_days, the date of the user's last own change and the first date of
** his next.  Selects the module's message file itself. */
void show_waiting_help(void);
/* Judges the channel's pending own-handle change for a client request:
** while the user's waiting period runs, 0 with message 25 in the emptied
** output buffer; otherwise check_own_change() when TAKE_CHARGE is non-zero,
** check_own_change_only() when it is zero, and their result. */
int check_own_request(int take_charge);

#endif
