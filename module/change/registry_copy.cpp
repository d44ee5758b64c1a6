/*
** registry_copy.cpp -- gives the new handle a copy of the user's registry
** entry.  Only the leading handle of the copy changes; the entry under the
** old handle stays.  Message 57 tells the user when an entry was copied.
*/
#include "module/shell/vidirero.h"

void copy_registry_entry(void) {
  char entry[REGISTRY_SIZE];
  if (find_record(registry_file, entry, usaptr->handle)) {
    set_handle(entry, pending_change[usrnum].new_handle);
    dfaInsert(entry);
    setmbk(ren_messages);
    prfmsg(MSG_REGISTRY_COPIED);
    rstmbk();
  }
  dfaRstBlk();
}
