/*
** change_log.cpp -- appends the two-line entry of a change to the sysop's
** change log, a plain text file named by log_file.
**
** The entry names the acting user (the current channel's account), the date
** and time from the host, and the old and new handles of the channel's
** pending change.  It begins on a line of its own even when the file ends
** in a line cut short (a stop while an entry was being written); it is
** written whole with one write and is on the disk (synced) before
** log_change returns.  A log that cannot be opened or written is reported
** on the console and the change goes on.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "module/shell/vidirero.h"

enum { LOG_NAME_SIZE = 64, LOG_ENTRY_SIZE = 256 };

static void report_log_problem(const char *format, const char *path) {
  char name[LOG_NAME_SIZE] = {};
  shocst("NUV Rename Config Error", format, fileparts(1, path, name, sizeof name));
}

/* Non-zero when the file open at FD is not empty and its last character
** is not a line end. */
static int ends_inside_a_line(int fd) {
  struct stat file_status;
  char last = '\n';
  if (fstat(fd, &file_status) != 0 || file_status.st_size == 0) {
    return 0;
  }
  return pread(fd, &last, 1, file_status.st_size - 1) == 1 && last != '\n';
}

/* Appends TEXT to the entry being built in ENTRY (of LOG_ENTRY_SIZE bytes),
** cut short if it would not fit. */
static void add_to_entry(char *entry, const char *text) {
  const size_t used = strlen(entry);
  stzcpy(entry + used, text, LOG_ENTRY_SIZE - used);
}

/* Writes the SIZE bytes of TEXT to FD; non-zero when all were written. */
static int write_all(int fd, const char *text, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, text, size);
    if (written <= 0) {
      return 0;
    }
    text += written;
    size -= static_cast<size_t>(written);
  }
  return 1;
}

void log_change(void) {
  const char *path = log_file != nullptr ? log_file : "";
  const int fd = path[0] != '\0' ? open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666) : -1;
  if (fd < 0) {
    report_log_problem("Cannot open %s as a text file", path);
    return;
  }
  const struct pending_change_entry *change = &pending_change[usrnum];
  char entry[LOG_ENTRY_SIZE] = {};
  if (ends_inside_a_line(fd)) {
    add_to_entry(entry, "\n");
  }
  add_to_entry(entry, spr("%s %s %s changed user handle:\n", ncdate(today()), nctime(now()), usaptr->handle));
  add_to_entry(entry, spr("%s to %s\n", change->old_handle, change->new_handle));
  const int written = write_all(fd, entry, strlen(entry)) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    report_log_problem("Cannot write %s", path);
  }
}
