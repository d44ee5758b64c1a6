// write_back.h -- INTERNAL. Writing the in-memory accounts of users on line
// back to the account file, so that every committed host call's account
// changes are stored with that call.
//
// A user's in-memory account is written to the account file only when he
// leaves (log-off, re-log, hang-up), as the module expects.  Until then each
// host call that changed it also stores it in the write-back journal
// (storage/account_journal.h) in the call's own transaction.  A stop of any
// kind therefore leaves in the journal exactly the write-backs a clean
// shutdown would still have made, and open() makes them.  A write-back that
// cannot be saved when its user leaves stays in the journal: the user is
// let go all the same, the failure is reported on the console, and it is
// tried again (retry_write_backs, his next logon, the next start).
#pragma once

#include <string_view>

#include "host/base/status.h"

namespace host {

// Stores in the journal the in-memory account of every user still on line
// whose account the running call changed.  REQUIRES: the call's transaction
// is open and its body has returned.
Status journal_changed_accounts();

// Writes CHANNEL's in-memory account to the account file and removes its
// journal entry.  REQUIRES: a transaction is open.
Status write_back(int channel);

// Makes the journal's write-back for HANDLE, if it has one: the account
// file gets the journaled account.  REQUIRES: a transaction is open and
// HANDLE is not on line.
Status apply_journaled(std::string_view handle);
// Makes every write-back in the journal.  REQUIRES: a transaction is open and
// nobody is on line.
Status apply_journal();

// Notes that the write-back of HANDLE, who has left, could not be saved.
void write_back_failed(std::string_view handle);
// Tries again, each in its own transaction, the write-backs noted as failed
// of users not on line, reporting each one made on the console.  Returns
// the number still failing.  REQUIRES: no host call is running.
size_t retry_write_backs();

}  // namespace host
