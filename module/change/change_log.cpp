/*
** change_log.cpp -- the two-line entry of a change for the sysop's change
** log, a plain text file named by log_file.
**
** The entry names the acting user (the current channel's account), the date
** and time from the host, and the old and new handles of the channel's
** pending change.  The module opens the file first, so that a log that
** cannot be opened is reported on the console and the change goes on
** without an entry; the entry itself is handed to the host (chglog), which
** stores it with the call and appends it, whole, on a line of its own and
** synced, once the call is saved, so the log holds an entry for every
** change saved and for no change undone.
*/
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "module/shell/vidirero.h"

enum { LOG_NAME_SIZE = 64, LOG_ENTRY_SIZE = 256 };

static void report_log_problem(const char *format, const char *path) {
  char name[LOG_NAME_SIZE] = {};
  shocst("NUV Rename Config Error", format, fileparts(1, path, name, sizeof name));
}

/* Appends TEXT to the entry being built in ENTRY (of LOG_ENTRY_SIZE bytes),
** cut short if it would not fit. */
static void add_to_entry(char *entry, const char *text) {
  const size_t used = strlen(entry);
  stzcpy(entry + used, text, LOG_ENTRY_SIZE - used);
}

void log_change(void) {
  const char *path = log_file != nullptr ? log_file : "";
  const int fd = path[0] != '\0' ? open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666) : -1;
  if (fd < 0) {
    report_log_problem("Cannot open %s as a text file", path);
    return;
  }
  close(fd);
  const struct pending_pair *change = &pending_change[usrnum];
  char entry[LOG_ENTRY_SIZE] = {};
  add_to_entry(entry, spr("%s %s %s changed user handle:\n", ncdate(today()), nctime(now()), usaptr->handle));
  add_to_entry(entry, spr("%s to %s\n", change->old_handle, change->new_handle));
  if (!chglog(path, entry)) {
    report_log_problem("Cannot write %s", path);
  }
}
