/*
** records.cpp -- the module's per-channel tables and the small helpers that
** keep every data-file access in one bracketed pattern and every handle
** inside its 30-byte field.
*/
#include "module/records/records.h"

struct pending_pair pending_change[MAX_CHANNELS];
struct forward_job_entry forward_job[MAX_CHANNELS];

int find_record(struct dfafile *file, void *buffer, const char *key) {
  dfaSetBlk(file);
  return dfaAcqLock(buffer, key, 0, DFA_EQUAL, 0);
}

void set_handle(char *dst, const char *src) {
  int i = 0;
  for (; i < HANDLE_SIZE - 1 && src[i] != '\0'; ++i) {
    dst[i] = src[i];
  }
  for (; i < HANDLE_SIZE; ++i) {
    dst[i] = '\0';
  }
}

void retire_account(struct usracc *account) {
  account->flags = static_cast<uint16_t>((account->flags & ~ACCOUNT_ACTIVE) | ACCOUNT_RETIRED);
}

void retire_stored_account(const char *handle) {
  struct usracc stored;
  if (find_record(accbb, &stored, handle)) {
    retire_account(&stored);
    dfaUpdate(&stored);
  }
  dfaRstBlk();
}
