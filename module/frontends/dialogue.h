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

/* The dialogue's positions, kept in the channel record's substate (see the
** design notes in dialogue.cpp). */
enum {
  SUBSTATE_ENTRY = 0,             /* entering the module             */
  SUBSTATE_MENU = 1,              /* the main menu                   */
  SUBSTATE_NEW_HANDLE = 2,        /* proposing one's own new handle  */
  SUBSTATE_NAME_TARGET = 3,       /* naming the user to change       */
  SUBSTATE_CONFIRM_OWN = 4,       /* confirming one's own change     */
  SUBSTATE_AWAIT_RELOG = 5,       /* waiting for "ok" while mail moves */
  SUBSTATE_TARGET_NEW_HANDLE = 6, /* proposing the target's handle   */
  SUBSTATE_CONFIRM_FORCED = 7,    /* confirming the forced change    */
};

/* Non-zero when the line is exactly one word equal to WORD, ignoring case. */
int is_word(const char *word);

/* Ends a message-file block opened with setmbk: sends the output buffer to
** the current channel and restores the previous message file. */
inline void send_block(void) {
  outprf(usrnum);
  rstmbk();
}

/* Adds message 67 (proposals are taken as typed) when normalise_handles is
** off.  Selects the module's message file itself. */
inline void show_not_normalised_note(void) {
  if (!normalise_handles) {
    setmbk(ren_messages);
    prfmsg(MSG_NOT_NORMALISED);
    rstmbk();
  }
}

/* Shows message MSGNUM with ARGS to the current channel in one message-file
** block: select, format, send, restore. */
template <typename... Args>
inline void show_message(int msgnum, Args... args) {
  setmbk(ren_messages);
  prfmsg(msgnum, args...);
  send_block();
}

/* Formats and sends the main menu to the current channel. */
void show_menu(void);
/* ren_input for SUBSTATE (3, 6 or 7, the forced change): returns 1; 0 for
** any other substate. */
int16_t forced_dialogue(int substate);

/* Whether the own-handle change is offered to the current user now. */
int offer_own_change(void);

/* The help of the main menu ("?"), without the menu that follows it. */
void show_menu_help(void);

/* Message 54 with the user's balance, then back to the menu; for a user
** who can no longer pay while proposing or confirming his own change. */
void refuse_cannot_pay(void);

/* The pair the channel's confirmation shows (shown_change.cpp): "Y" makes
** a change only while pending_change still holds it. */
/* Remembers pending_change[usrnum] as the pair the confirmation shows. */
void remember_shown_change(void);
/* The pair the current channel's confirmation shows. */
const struct pending_pair *shown_change(void);
/* Non-zero while pending_change[usrnum] is still the pair shown: the same
** new_handle and, for a forced change (FORCED non-zero), the same
** old_handle.  An own change's old_handle is the user's present handle,
** put in at "Y", so it is not compared. */
int pending_is_shown(int forced);

/* The substates of the own change; each handles the typed line, moves the
** substate on, sends what it shows and returns ren_input's result. */
int16_t enter_module(void);       /* SUBSTATE_ENTRY       */
int16_t main_menu(void);          /* SUBSTATE_MENU        */
int16_t propose_handle(void);     /* SUBSTATE_NEW_HANDLE  */
int16_t confirm_own_change(void); /* SUBSTATE_CONFIRM_OWN */
int16_t await_relog(void);        /* SUBSTATE_AWAIT_RELOG */

#endif
