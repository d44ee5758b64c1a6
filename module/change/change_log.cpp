/*
** change_log.cpp -- appends the two-line entry of a change to the sysop's
** change log, a plain text file named by log_file.
**
** The entry names the acting user (the current channel's account), the date
** and time from the host, and the old and new handles of the channel's
** pending change.  It begins on a line of its own even when the file ends
** in a line cut short (a stop while an entry was being written), and it is
** on the disk (flushed and synced) before log_change returns.  A log that
** cannot be opened or written is reported on the console and the change
** goes on.
*/
#include <unistd.h>

#include <cstdio>

#include "module/shell/vidirero.h"

enum { LOG_NAME_SIZE = 64 };

static void report_log_problem(const char *format, const char *path) {
  char name[LOG_NAME_SIZE] = {};
  shocst("NUV Rename Config Error", format, fileparts(1, path, name, sizeof name));
}

/* Non-zero when LOG (opened for appending and reading) is not empty and its
** last character is not a line end. */
static int ends_inside_a_line(FILE *log) {
  if (fseek(log, -1, SEEK_END) != 0) {
    return 0;
  }
  const int last = fgetc(log);
  fseek(log, 0, SEEK_END);
  return last != EOF && last != '\n';
}

void log_change(void) {
  const char *path = log_file != nullptr ? log_file : "";
  FILE *log = path[0] != '\0' ? fopen(path, "a+") : nullptr;
  if (log == nullptr) {
    report_log_problem("Cannot open %s as a text file", path);
    return;
  }
  const struct pending_change_entry *change = &pending_change[usrnum];
  if (ends_inside_a_line(log)) {
    fputc('\n', log);
  }
  fputs(spr("%s %s %s changed user handle:\n", ncdate(today()), nctime(now()), usaptr->handle), log);
  fputs(spr("%s to %s\n", change->old_handle, change->new_handle), log);
  const int written = fflush(log) == 0 && fsync(fileno(log)) == 0;
  if (fclose(log) != 0 || !written) {
    report_log_problem("Cannot write %s", path);
  }
}
