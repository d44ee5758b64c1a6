/*
** entry.cpp -- substates 0 and 1 of the terminal dialogue: entering the
** module and the main menu.
*/
#include "module/frontends/dialogue.h"

int16_t enter_module(void) {
  if (!haskey(use_key)) {
    show_message(MSG_NO_USE_KEY);
    return 0;
  }
  setmbk(ren_messages);
  if (holds_privileged_key()) {
    prfmsg(MSG_ENTRY_PRIVILEGED);
  } else {
    // Message 20 takes the day charge before the credit charge, the reverse of message 39 in the
    // menu help.
    prfmsg(MSG_ENTRY, static_cast<int>(wait_days), static_cast<int>(day_charge), static_cast<int>(credit_charge));
  }
  show_not_normalised_note();
  send_block();
  show_menu();
  usrptr->substate = SUBSTATE_MENU;
  return 1;
}

int16_t main_menu(void) {
  if (is_word("?")) {
    show_menu_help();
    show_menu();
    return 1;
  }
  if (is_word("X")) {
    show_message(MSG_LEAVING, usaptr->handle);
    usrptr->substate = SUBSTATE_ENTRY;
    return 0;
  }
  // A typed "Y" counts only while the change is offered now, whatever the menu last showed;
  // otherwise control falls through to the menu at the end, as it does for an unknown word.
  if (is_word("Y") && offer_own_change()) {
    show_message(MSG_ASK_NEW_HANDLE);
    usrptr->substate = SUBSTATE_NEW_HANDLE;
    return 1;
  }
  if (is_word("O") && holds_privileged_key()) {
    show_message(MSG_ASK_TARGET);
    usrptr->substate = SUBSTATE_NAME_TARGET;
    return 1;
  }
  show_menu();
  return 1;
}
