/*
** registry_copy.cpp -- gives the new handle a copy of the user's registry
** entry.  Only the leading handle of the copy changes; the entry under the
** old handle stays.  An entry already stored under the new handle (left by
** a former owner of that handle) is replaced by the copy.  Message 57 tells
** the user when an entry was copied.
*/
#include "module/shell/vidirero.h"

/* Stores ENTRY, keyed by its leading handle, over any entry with that key.
** The registry file's selection nests inside the caller's. */
static void store_over(const char *entry) {
  char stored[REGISTRY_SIZE];
  if (find_record(registry_file, stored, entry)) {
    dfaUpdate(entry);
  } else {
    dfaInsert(entry);
  }
  dfaRstBlk();
}

void copy_registry_entry(void) {
  char entry[REGISTRY_SIZE];
  int found = find_record(registry_file, entry, usaptr->handle);
  dfaRstBlk();
  if (!found) {
    return;
  }
  set_handle(entry, pending_change[usrnum].new_handle);
  store_over(entry);
  setmbk(ren_messages);
  prfmsg(MSG_REGISTRY_COPIED);
  rstmbk();
}
