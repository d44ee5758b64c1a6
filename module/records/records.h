/*
** records.h -- the module's record layouts, its per-channel tables, and the
** bracketed access to data files that every part of the module keeps to.
**
** Data-file access always follows one pattern: select the file, look the
** record up by handle, act, and restore the previous selection on every
** path.  find_record() and the helpers below do the first two steps; the
** caller acts and calls dfaRstBlk() itself, so the bracket is visible at
** each use.
*/
#ifndef VIDIRERO_RECORDS_H
#define VIDIRERO_RECORDS_H

#include "host/api/host_services.h"

/* Last-change file nuvlstdt.dat: one record per handle whose owner made an
** own-handle change. */
struct last_change {
  char handle[HANDLE_SIZE]; /* 0: key */
  uint16_t date;            /* 30: packed date of the last own change */
} __attribute__((packed));
static_assert(sizeof(last_change) == 32);

/* Alert file nuvalert.dat: at most one per old handle. */
struct change_alert {
  char old_handle[HANDLE_SIZE]; /* 0: key */
  char new_handle[HANDLE_SIZE]; /* 30 */
  char changed_by[HANDLE_SIZE]; /* 60 */
  uint16_t date;                /* 90: packed date of the forced change */
} __attribute__((packed));
static_assert(sizeof(change_alert) == 92);

enum { REGISTRY_SIZE = 1002 };

/* Mail forwarding of a channel.  new_handle is the job's own copy of the
** handle of the change that started it: the mail goes there to the end,
** whatever is written into the channel's pending_change meanwhile. */
enum { FORWARD_SEARCHING = 0, FORWARD_COPYING = 1, FORWARD_FINISHED = 2 };
struct forward_job_entry {
  int32_t state;
  char *context;                /* MAIL_CONTEXT_SIZE bytes, owned */
  char *header;                 /* MAIL_HEADER_SIZE bytes, owned */
  char *text;                   /* txtlen() bytes, owned */
  char new_handle[HANDLE_SIZE]; /* where the mail goes; kept once finished */
};

/* Both tables are zero when the module is loaded.  Indexed by usrnum.
** pending_change holds the change in progress on each channel (the host's
** struct pending_pair); start-up shows it to the host (register_pending). */
extern struct pending_pair pending_change[MAX_CHANNELS];
extern struct forward_job_entry forward_job[MAX_CHANNELS];

/* Selects FILE and looks up KEY into BUFFER (null: existence only).
** Returns non-zero when found.  The selection stays open: the caller acts
** on the record and then calls dfaRstBlk() on every path. */
int find_record(struct dfafile *file, void *buffer, const char *key);

/* Copies the string SRC into the 30-byte handle field DST, cutting it to
** 29 characters, and clears the rest of the field, so that nothing of the
** handle it held before stays behind its end; never writes past the field. */
void set_handle(char *dst, const char *src);

/* Marks an account record as replaced by a handle change: clears
** ACCOUNT_ACTIVE and sets ACCOUNT_RETIRED. */
void retire_account(struct usracc *account);

/* Retires the stored account under HANDLE (retire_account), if there is
** one, in accbb.  Its dfaSetBlk selection nests inside the caller's. */
void retire_stored_account(const char *handle);

#endif
