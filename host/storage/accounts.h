// accounts.h -- INTERNAL. The account file, classes and keys, as the host's
// own code sees them.
//
// Accounts are 304-byte usracc records in the account file (accbb), keyed by
// handle.  Classes are accounting classes with their keys; keys are held per
// handle (a "key record"), with a cross-reference marker per handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host::storage {

// Whether ACCOUNT's handle was retired by a handle change: ACCOUNT_RETIRED
// set and ACCOUNT_ACTIVE clear.
inline bool retired_by_change(const usracc& account) {
  return (account.flags & ACCOUNT_RETIRED) != 0 && (account.flags & ACCOUNT_ACTIVE) == 0;
}

// The account stored under HANDLE (case-insensitive): Ok with *ACCOUNT set
// when one is stored, Ok with *ACCOUNT empty when none is, and an error when
// the database cannot answer (the account file is not open, a statement
// failed).  Code outside a host call that acts on "none" uses this.
Status find_account(std::string_view handle, std::optional<usracc>* account);

// The reads below answer "none" (nullopt, false, empty) both when nothing is
// stored and when the database cannot answer; inside a host call the latter
// also fails the call (database.h: transaction_failed), which is how the
// engine tells the two apart.  Outside a call they are the host's own views
// (runner, tests), and code that must tell a failure from "none" uses
// find_account or accounts_after.
std::optional<usracc> read_account(std::string_view handle);
// Inserts or replaces the account keyed by its handle; fails for a reserved
// handle.
Status write_account(const usracc& account);
// Inserts; fails when an account with that handle exists or the handle is
// reserved.
Status insert_account(const usracc& account);
bool erase_account(std::string_view handle);
std::vector<std::string> account_handles();
// Accounts in handle order a page at a time, for the console's work that
// grows with the board: *PAGE becomes at most COUNT accounts whose handle
// sorts after AFTER ("" from the first); RETIRED_ONLY: only retired ones
// (flags 0x0008 set, 0x0002 clear), picked out by the database itself.  An
// error when the database cannot answer; *PAGE is then empty, never a page
// cut short.
Status accounts_after(std::string_view after, size_t count, bool retired_only, std::vector<usracc>* page);
// Makes the SQL function account_flags(record) known to the database just
// opened (open_database): the flags of an account record.
Status register_account_functions();

// Reserved handles (reserved_handles.cpp): no account can be made under
// one -- the account file answers an existence query for it with yes and
// refuses an insert -- until the sysop releases it.  Case-insensitive.
bool is_reserved(std::string_view handle);
Status reserve_handle(std::string_view handle);
// *WAS_RESERVED: whether HANDLE was reserved.
Status unreserve_handle(std::string_view handle, bool* was_reserved);
std::vector<std::string> reserved_handles();

struct ClassInfo {
  std::string name;
  bool day_based = false;
  std::vector<std::string> keys;
};
Status put_class(const ClassInfo& info);
std::vector<ClassInfo> all_classes();

// Keys of HANDLE's own key record, sorted; empty when he has none.
std::vector<std::string> keys_of(std::string_view handle);
bool has_key_record(std::string_view handle);
Status create_key_record(std::string_view handle);
Status give_keys(std::string_view handle, const std::vector<std::string>& keys);
// Takes KEY (case-insensitive) from HANDLE's own keys; one he does not hold
// is no error.
Status take_key(std::string_view handle, std::string_view key);
Status add_cross_reference(std::string_view handle);
bool has_cross_reference(std::string_view handle);
// Does HANDLE hold KEY itself (not through his class)?  Case-insensitive.
bool holds_key(std::string_view handle, std::string_view key);
// Removes HANDLE's key record and cross reference.
Status erase_keys(std::string_view handle);

// A number that changes whenever the stored keys, classes or reserved
// handles may have changed: at every write of them (put_class, give_keys,
// take_key, erase_keys, reserve_handle, unreserve_handle), at every rollback (which
// may undo such a write) and when the database is opened or closed.  An
// answer read from those tables stays true while this number does not
// change.
uint64_t stored_answers_version();
// Changes stored_answers_version(); called by the writers above.
void note_stored_answers_changed();

}  // namespace host::storage
