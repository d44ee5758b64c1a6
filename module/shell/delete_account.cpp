/*
** delete_account.cpp -- what the module does when the host deletes an
** account: the handle's last_change and change_alert records go with it.
** Registry entries and account copies made by earlier changes stay; a handle
** with no records of the module is nothing to do.
*/
#include "module/shell/vidirero.h"

static void delete_if_present(struct dfafile *file, const char *handle) {
  if (find_record(file, nullptr, handle)) {
    dfaDelete();
  }
  dfaRstBlk();
}

void ren_delete_account(const char *handle) {
  delete_if_present(lastchange_file, handle);
  delete_if_present(alert_file, handle);
}
