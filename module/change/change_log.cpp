/*
** change_log.cpp -- appends the two-line entry of a change to the sysop's
** change log, a plain text file named by log_file.
**
** The entry names the acting user (the current channel's account), the date
** and time from the host, and the old and new handles of the channel's
** pending change.  A log that cannot be opened is reported on the console
** and the change goes on.
*/
#include <cstdio>

#include "module/shell/vidirero.h"

enum { LOG_NAME_SIZE = 64 };

void log_change(void) {
  const char *path = log_file != nullptr ? log_file : "";
  FILE *log = path[0] != '\0' ? fopen(path, "a") : nullptr;
  if (log == nullptr) {
    char name[LOG_NAME_SIZE] = {};
    shocst("NUV Rename Config Error", "Cannot open %s as a text file",
           fileparts(1, path, name, sizeof name));
    return;
  }
  const struct pending_change_entry *change = &pending_change[usrnum];
  fputs(spr("%s %s %s changed user handle:\n", ncdate(today()), nctime(now()), usaptr->handle), log);
  fputs(spr("%s to %s\n", change->old_handle, change->new_handle), log);
  fclose(log);
}
