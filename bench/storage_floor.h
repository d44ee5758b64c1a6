// storage_floor.h -- the storage work of the measured operations, done
// directly on SQLite: the floor that the module and host are compared with.
//
// Each function runs on the host's open connection, with statements prepared
// once, and does what the operation must store and look up, no more: the
// same rows read and written in one transaction (plus the change log's two
// lines, appended and synced to the disk as the module does), but no
// dialogue and no messages; the own change's floor in bench/change_bench.cpp
// adds the delivery of its notices, rendered once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace bench {

// An own change from OLD to NEW: uniqueness look-up, account copy, the
// charge (OLD's record rewritten), keys and cross reference, last_change
// moved and dated, registry entry copied (each of these two looked for
// under NEW first, as the change replaces what a former owner left), log.
// REQUIRES: OLD has an account and a registry entry, NEW has no account.
void floor_own_change(std::string_view old_handle, std::string_view new_handle, const std::filesystem::path& log);
// A forced change of an absent user from OLD to NEW: uniqueness look-up,
// target look-up, account copy, alert, keys, last_change moved, log.
void floor_forced_change(std::string_view old_handle, std::string_view new_handle, const std::filesystem::path& log);
// One keyed look-up in the account file; true when HANDLE exists.
bool floor_lookup(std::string_view handle);
// The same look-up inside its own transaction, as every host call has one.
bool floor_lookup_in_transaction(std::string_view handle);
// One step of forwarding FROM's mail to TO: the first message of FROM after
// message *AFTER, found through the index on (recipient, id), is copied to
// TO, in one transaction; *AFTER becomes its id.  False when there is none.
bool floor_forwarding_step(std::string_view from, std::string_view to, int64_t* after);
// Removes what floor_own_change or floor_forced_change left under OLD that
// the next round would trip over (account, keys, registry entry, alert).
void floor_forget(std::string_view old_handle);
// Finalizes the floor's statements.  REQUIRES: called before the host's
// database is closed.
void floor_release();

}  // namespace bench
