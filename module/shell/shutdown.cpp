/*
** shutdown.cpp -- the module's last routine: closes what start-up opened,
** the message file first, then the three data files in the order they were
** opened; last, any mail forwarding that never finished is closed and its
** buffers returned.  The agent, the connect hook and the password-check
** vector stay as they are; the host is ending.
*/
#include "module/shell/vidirero.h"

void ren_shutdown(void) {
  clsmsg(ren_messages);
  dfaClose(lastchange_file);
  dfaClose(alert_file);
  dfaClose(registry_file);
  ren_messages = nullptr;
  lastchange_file = nullptr;
  alert_file = nullptr;
  registry_file = nullptr;
  release_forwarding_jobs();
}
