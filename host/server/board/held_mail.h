// held_mail.h -- INTERNAL. The sysop's handling of mail that no user can
// read: mail held for a retired or reserved handle (a forced change does not
// forward mail; mail sent to an old handle after the change stays there).
//
// Each operation is one transaction of its own.  REQUIRES: the host is open
// and no host call is running.
#pragma once

#include <string>
#include <string_view>

#include "host/base/status.h"

namespace host::server {

// Number of messages held for HANDLE.
long long held_mail_count(std::string_view handle);

// Moves every message held for OLD to the existing account NEW.  OLD may
// still have its account: after a forced change of a user who is away, the
// old account is retired only at his next logon.  Refused (error saying
// why) when NEW has no account or is retired, or when the two name the same
// handle.  *MOVED: how many were moved.
Status move_held_mail(std::string_view old_handle, std::string_view new_handle, long long* moved);

// Frees the reserved HANDLE: the messages held for it are deleted and the
// handle can be taken again.  Refused when HANDLE is not reserved.
// *DELETED: how many messages were deleted.
Status release_reserved_handle(std::string_view handle, long long* deleted);

}  // namespace host::server
