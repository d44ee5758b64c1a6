/*
** startup.cpp -- the module's one exported entry and the two descriptors it
** registers with the host.
**
** _init__vidirero runs once, before the host calls anything else of the
** module, and does its work in a fixed order: describe and register the
** module, its client agent and its table of pending changes, open the
** message file and the three data files, hook the logon, read the options,
** show the title on the console, and take over the password check last.
** Nothing it calls is examined: start-up has no failure path of its own.
*/
#include "module/shell/vidirero.h"

static void agent_opened(void) {}
static void agent_closed(void) {}

static struct module ren_module = {
    "",
    nullptr,            /* 1 */
    ren_input,          /* 2 */
    ren_status,         /* 3 */
    nullptr,            /* 4 */
    nullptr,            /* 5 */
    nullptr,            /* 6 */
    nullptr,            /* 7 */
    ren_delete_account, /* 8 */
    ren_shutdown,       /* 9 */
};

static struct agent ren_agent = {
    "VIDIRERO", ren_agent_read, ren_agent_write, agent_opened, agent_closed,
};

extern "C" __attribute__((visibility("default"))) void _init__vidirero(void);

extern "C" void _init__vidirero(void) {
  const char *name = gmdnam("VIDIRERO.MDF");
  stzcpy(ren_module.descrp, name != nullptr ? name : "", sizeof ren_module.descrp);
  register_module(&ren_module);
  register_agent(&ren_agent);
  register_pending(pending_change);
  ren_messages = opnmsg("vidirero.mcv");
  lastchange_file = dfaOpen("nuvlstdt.dat", sizeof(struct last_change), 0);
  alert_file = dfaOpen("nuvalert.dat", sizeof(struct change_alert), 0);
  registry_file = dfaOpen("galreg2.dat", REGISTRY_SIZE, 0);
  hook_connect(ren_connect_hook);
  read_options();
  shocst("NUV Rename 1.0W", "%s", ren_module.descrp);
  previous_chkpsw = chkpsw;
  chkpsw = ren_check_password;
}
