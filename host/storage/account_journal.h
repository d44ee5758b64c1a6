// account_journal.h -- INTERNAL. The write-back journal: the in-memory
// accounts of users on line that a committed host call changed and that
// have not yet been written back to the account file.
//
// A host call that changes the in-memory account of a user on line stores
// that account here in its own transaction; the write-back when the user
// leaves removes it in the transaction that writes the account file.  So
// after any stop, clean or not, the journal holds exactly the write-backs a
// clean shutdown would still have made; they are made at the next start.
// Rows are keyed by the account's handle (case-insensitive).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host::storage {

// Stores ACCOUNT under its handle, replacing an earlier entry.
Status journal_account(const usracc& account);
// The entry for HANDLE into *ACCOUNT (none when there is no entry).  An
// entry that is not a whole account record, or whose record is the account
// of another handle than its key, is an error naming it.
Status journaled_account(std::string_view handle, std::optional<usracc>* account);
// Every entry, in handle order, into *ACCOUNTS.  An entry that is not a
// whole account record, or whose record is another handle's account, is an
// error naming it.
Status journaled_accounts(std::vector<usracc>* accounts);
// Removes the entry for HANDLE (none is fine).
Status forget_journaled(std::string_view handle);

}  // namespace host::storage
