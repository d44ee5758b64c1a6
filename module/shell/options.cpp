/*
** options.cpp -- the module-wide values filled once at start-up: the option
** values read from the message file, the message-file and data-file handles
** and the password check the module displaced.
**
** Every other part of the module reads these and none changes them; only
** start-up (startup.cpp, through read_options) and shutdown write them.
*/
#include "module/shell/vidirero.h"

char *use_key;
char *privileged_key;
char *client_key;
char *forbidden_words;
int32_t wait_days;
int32_t credit_charge;
int32_t day_charge;
int32_t max_handle_len;
int32_t announce_changes;
int32_t announce_bell;
int32_t normalise_handles;
int32_t check_forbidden;
int32_t forward_mail;
int32_t copy_registry;
char *log_file;
int32_t console_audit;

struct msgfile *ren_messages;
struct dfafile *lastchange_file;
struct dfafile *alert_file;
struct dfafile *registry_file;

int (*previous_chkpsw)(const char *password);

void read_options(void) {
  setmbk(ren_messages);
  use_key = stgopt(OPT_USE_KEY);
  privileged_key = stgopt(OPT_PRIVILEGED_KEY);
  client_key = stgopt(OPT_CLIENT_KEY);
  forbidden_words = stgopt(OPT_FORBIDDEN_WORDS);
  wait_days = numopt(OPT_WAIT_DAYS, 0, 365);
  credit_charge = numopt(OPT_CREDIT_CHARGE, 0, 30000);
  day_charge = numopt(OPT_DAY_CHARGE, 0, 999);
  max_handle_len = numopt(OPT_MAX_HANDLE_LEN, MIN_HANDLE_LEN, HANDLE_SIZE - 1);
  announce_changes = ynopt(OPT_ANNOUNCE_CHANGES);
  announce_bell = ynopt(OPT_ANNOUNCE_BELL);
  normalise_handles = ynopt(OPT_NORMALISE_HANDLES);
  check_forbidden = ynopt(OPT_CHECK_FORBIDDEN);
  forward_mail = ynopt(OPT_FORWARD_MAIL);
  copy_registry = ynopt(OPT_COPY_REGISTRY);
  log_file = stgopt(OPT_LOG_FILE);
  console_audit = ynopt(OPT_CONSOLE_AUDIT);
  rstmbk();
}
