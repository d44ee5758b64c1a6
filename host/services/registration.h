// registration.h -- INTERNAL. What a module registered at start-up: its
// descriptor, its client agent and its connect hooks.
#pragma once

#include <vector>

#include "host/api/host_services.h"

namespace host::services {

struct module* registered_module();
struct agent* registered_agent();
const std::vector<int (*)(void)>& connect_hooks();
// Forgets every registration and puts the host's own password check back
// into chkpsw.
void clear_registrations();

// The host's own password check, the routine in chkpsw before any module:
// verifies PASSWORD against usaptr's password hash.
int host_check_password(const char* password);

}  // namespace host::services
