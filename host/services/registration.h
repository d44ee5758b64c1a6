// registration.h -- INTERNAL. What a module registered at start-up: its
// descriptor, its client agent, its connect hooks and its table of pending
// changes.
#pragma once

#include <vector>

#include "host/api/host_services.h"

namespace host::services {

struct module* registered_module();
struct agent* registered_agent();
const std::vector<int (*)(void)>& connect_hooks();
// The pending pair the module keeps for CHANNEL, as it stands now; null
// when the module registered no table or CHANNEL lies outside 0 to
// MAX_CHANNELS-1.
const struct pending_pair* registered_pending(int channel);
// Forgets every registration and puts the host's own password check back
// into chkpsw.
void clear_registrations();

// The host's own password check, the routine in chkpsw before any module:
// verifies PASSWORD against usaptr's password hash.
int host_check_password(const char* password);
// The next password check answers MATCHES without hashing: the password
// typed was checked against the account's hash before the host call
// (away from the event loop).  Reachable only from the host's own code.
void answer_next_password_check(bool matches);
// Withdraws an answer that no check used (a replaced vector that never
// called the host's check), so that it cannot answer a later logon.
void end_password_answer();

}  // namespace host::services
