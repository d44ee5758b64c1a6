/*
** dialogue.h -- what the files of the terminal dialogue share: the command
** word test, the one-message output block, the offer test, the help, and
** the handler of each substate of the own change.
**
** Internal to frontends/; the routines the host calls are in vidirero.h.
*/
#ifndef VIDIRERO_DIALOGUE_H
#define VIDIRERO_DIALOGUE_H

#include "module/shell/vidirero.h"

/* Non-zero when the line is exactly one word equal to WORD, ignoring case. */
int is_word(const char *word);

/* Shows message MSGNUM with ARGS to the current channel in one message-file
** block: select, format, send, restore. */
template <typename... Args>
inline void show_message(int msgnum, Args... args) {
  setmbk(ren_messages);
  prfmsg(msgnum, args...);
  outprf(usrnum);
  rstmbk();
}

/* Whether the own-handle change is offered to the current user now. */
int offer_own_change(void);

/* The help of the main menu ("?"), without the menu that follows it. */
void show_menu_help(void);

/* Message 54 with the user's balance, then back to the menu (substate 1);
** for a user who can no longer pay in substates 2 and 4. */
void refuse_cannot_pay(void);

/* The substates of the own change; each returns ren_input's result. */
int16_t enter_module(void);        /* 0 */
int16_t main_menu(void);           /* 1 */
int16_t propose_handle(void);      /* 2 */
int16_t confirm_own_change(void);  /* 4 */
int16_t await_relog(void);         /* 5 */

#endif
