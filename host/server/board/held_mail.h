// held_mail.h -- INTERNAL. The sysop's handling of mail that no user can
// read: mail held for a retired or reserved handle (a forced change does not
// forward mail; mail sent to an old handle after the change stays there).
//
// Each operation is one transaction of its own.  REQUIRES: the host is open
// and no host call is running.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"

#include "host/base/status.h"

namespace host::server {

// Number of messages held for HANDLE.
long long held_mail_count(std::string_view handle);

// Mail held under a handle a user had before a handle change.
struct OldMailbox {
  std::string handle;  // as stored
  long long messages = 0;
};

// The mailboxes with mail held under the handles ACCOUNT had before: the
// retired accounts that are copies of ACCOUNT (a change copies the account
// record whole, its salted password hash with it, so only a copy shares
// it) and hold mail, in handle order, in *FOUND.  Nothing is found once
// the purge has removed the old account, or once the user has changed his
// password.  An error when the accounts cannot be read (*FOUND empty).
Status old_mailboxes_of(const usracc& account, std::vector<OldMailbox>* found);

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
