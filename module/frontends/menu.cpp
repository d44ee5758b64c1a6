/*
** menu.cpp -- the main menu of the terminal dialogue, the offer test that
** decides whether its own-change line is shown, and its help.
*/
#include "module/frontends/dialogue.h"

int offer_own_change(void) {
  const int privileged = holds_privileged_key();
  if (!haskey(use_key) && !privileged) {
    return 0;
  }
  // With no waiting period the change is offered without asking can_pay, so a user short of
  // credits can still choose it; propose_handle then answers his next line with message 54 and
  // returns him to the menu.
  if (wait_days == 0 || privileged) {
    return 1;
  }
  return !in_waiting_period() && can_pay();
}

void show_menu(void) {
  setmbk(ren_messages);
  prfmsg(MSG_MENU_TOP);
  if (offer_own_change()) {
    prfmsg(MSG_MENU_OWN);
  }
  if (holds_privileged_key()) {
    prfmsg(MSG_MENU_FORCED);
  }
  prfmsg(MSG_MENU_LINE1);
  prfmsg(MSG_MENU_LINE2);
  prfmsg(MSG_MENU_LINE3);
  send_block();
}

void show_menu_help(void) {
  if (haskey(use_key)) {
    setmbk(ren_messages);
    prfmsg(MSG_HELP_RULES, static_cast<int>(max_handle_len), digit_word(), blank_word());
    show_not_normalised_note();
    if (isuidc(' ')) {
      prfmsg(MSG_HELP_BLANK);
    }
    send_block();
  }
  // offer_own_change and can_pay both exempt holders of the privileged key, so the help on charges
  // and waiting is left out for them.
  if (holds_privileged_key()) {
    show_message(MSG_HELP_PRIVILEGED);
    return;
  }
  if (credit_charge != 0) {
    show_message(MSG_HELP_CHARGE, static_cast<int>(credit_charge), static_cast<int>(day_charge));
  }
  if (wait_days != 0) {
    show_message(MSG_HELP_WAIT, static_cast<int>(wait_days));
  }
}
