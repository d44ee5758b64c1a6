// write_back.cpp -- the write-back of in-memory accounts through the
// journal (see write_back.h).
#include "host/engine/write_back.h"

#include <strings.h>

#include <set>
#include <string>

#include "host/base/requires.h"
#include "host/channels/channels.h"
#include "host/engine/call.h"
#include "host/engine/host.h"
#include "host/storage/account_journal.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace host {
namespace {

// Whether a transaction opened with begin() runs (it may have failed: SQLite
// ends one by itself on some errors).
bool transaction_running() { return storage::in_transaction() || storage::transaction_failed(); }

// Whether no channel has a user on line (or leaving).
bool nobody_on_line() {
  for (int channel = 0; channel < nterms; ++channel) {
    if (channel_in_use(channel)) return false;
  }
  return true;
}

// Handles whose write-back failed at log-off, compared case-insensitively.
struct NoCase {
  // Makes "Ann" and "ANN" one entry, so a handle noted twice in different case is retried and
  // counted once.
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::set<std::string, NoCase> failed_write_backs;

// Writes the account file first and drops the journal entry only when that succeeded. Both run in
// the caller's transaction, so undoing it restores the entry along with the old account.
Status store(const usracc& account) {
  Status s = storage::write_account(account);
  if (s.ok()) s = storage::forget_journaled(storage::record_key(&account));
  return s;
}

}  // namespace

Status journal_changed_accounts() {
  REQUIRES(transaction_running());
  for (int channel : channels::changed_accounts()) {
    // The first failure ends the loop and goes to the caller; entries already written belong to
    // the same transaction and are undone with it.
    Status s = storage::journal_account(channels::at(channel).account);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status write_back(int channel) {
  REQUIRES(transaction_running());
  const channels::Channel& c = channels::at(channel);
  // A free channel, or one whose account has an empty handle, has nothing to write and counts as
  // success.
  if (!c.in_use || c.account.handle[0] == '\0') return Status::Ok();
  return store(c.account);
}

Status apply_journaled(std::string_view handle) {
  // For a user on line the in-memory account is the current one, and his journal entry must stay
  // until it is written back.
  REQUIRES(transaction_running() && channel_of(handle) < 0);
  std::optional<usracc> account;
  Status s = storage::journaled_account(handle, &account);
  // No entry for the handle leaves the account empty: nothing is stored and the result is still
  // Ok.
  if (s.ok() && account) s = store(*account);
  return s;
}

Status apply_journal() {
  REQUIRES(transaction_running() && nobody_on_line());
  std::vector<usracc> accounts;
  Status s = storage::journaled_accounts(&accounts);
  // The entries were read in full beforehand, since store() removes each from the journal as it
  // goes.
  for (size_t n = 0; s.ok() && n < accounts.size(); ++n) s = store(accounts[n]);
  return s;
}

void write_back_failed(std::string_view handle) { failed_write_backs.emplace(handle); }

size_t retry_write_backs() {
  REQUIRES(!call_running());
  for (auto handle = failed_write_backs.begin(); handle != failed_write_backs.end();) {
    // He is on line again, so apply_journaled() must not run for him; he stays noted and is
    // included in the returned count.
    if (channel_of(*handle) >= 0) {
      ++handle;
      continue;
    }
    // One transaction per handle, so a failure leaves the others' write-backs in place. With three
    // noted, one on line and one failing again, the result is 2.
    Status s = storage::run_in_transaction([&] { return apply_journaled(*handle); });
    if (!s.ok()) {
      ++handle;
      continue;
    }
    shocst("HOST", "the account of %s has been written back", handle->c_str());
    // erase() gives the next entry, which is why only the branches that keep an entry advance the
    // iterator.
    handle = failed_write_backs.erase(handle);
  }
  return failed_write_backs.size();
}

}  // namespace host
