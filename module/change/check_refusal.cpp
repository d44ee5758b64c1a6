/*
** check_refusal.cpp -- the one table that turns a refused validation result
** into its message, shared by the terminal dialogue (a typed line, 48 for a
** handle in use) and the checks just before a change (the pending new
** handle, 63 for a handle in use).
*/
#include "module/shell/vidirero.h"

void format_refusal(int result, const char *handle, int in_use_message) {
  setmbk(ren_messages);
  switch (result) {
    case HANDLE_BAD_CHARACTER: prfmsg(MSG_BAD_CHARACTER, handle, digit_word(), blank_word()); break;
    case HANDLE_TOO_LONG: prfmsg(MSG_TOO_LONG, handle, static_cast<int>(max_handle_len)); break;
    case HANDLE_TOO_SHORT: prfmsg(MSG_TOO_SHORT, handle); break;
    case HANDLE_IN_USE: prfmsg(in_use_message, handle); break;
    case HANDLE_FORBIDDEN: prfmsg(MSG_FORBIDDEN, handle); break;
    default: break;
  }
  rstmbk();
}

void show_check_refusal(int result) { format_refusal(result, pending_change[usrnum].new_handle, MSG_IN_USE_AT_CHECK); }
