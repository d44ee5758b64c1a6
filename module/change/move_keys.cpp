/*
** move_keys.cpp -- carries a user's keys over to his new handle, for the own
** and the forced change alike: the new handle gets a key record holding
** every key of the old one, and a cross reference.  The old handle's key
** record stays as it is.  The key list is as long as the keys need: none
** is left behind, however many the user holds.
*/
#include "module/shell/vidirero.h"

void move_keys(const char *old_handle, const char *new_handle) {
  char *key_list = alclst(old_handle);
  nkyrec(new_handle);
  givkey(new_handle, key_list);
  addxrf(new_handle);
  galfree(key_list);
}
