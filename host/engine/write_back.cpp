// write_back.cpp -- the write-back of in-memory accounts through the
// journal (see write_back.h).
#include "host/engine/write_back.h"

#include <strings.h>

#include <set>
#include <string>

#include "host/channels/channels.h"
#include "host/engine/host.h"
#include "host/storage/account_journal.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace host {
namespace {

// Handles whose write-back failed at log-off, compared case-insensitively.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::set<std::string, NoCase> failed_write_backs;

Status store(const usracc& account) {
  Status s = storage::write_account(account);
  if (s.ok()) s = storage::forget_journaled(storage::record_key(&account));
  return s;
}

}  // namespace

Status journal_changed_accounts() {
  for (int channel : channels::changed_accounts()) {
    Status s = storage::journal_account(channels::at(channel).account);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status write_back(int channel) {
  const channels::Channel& c = channels::at(channel);
  if (!c.in_use || c.account.handle[0] == '\0') return Status::Ok();
  return store(c.account);
}

Status apply_journaled(std::string_view handle) {
  std::optional<usracc> account;
  Status s = storage::journaled_account(handle, &account);
  if (s.ok() && account) s = store(*account);
  return s;
}

Status apply_journal() {
  std::vector<usracc> accounts;
  Status s = storage::journaled_accounts(&accounts);
  for (size_t n = 0; s.ok() && n < accounts.size(); ++n) s = store(accounts[n]);
  return s;
}

void write_back_failed(std::string_view handle) { failed_write_backs.emplace(handle); }

size_t retry_write_backs() {
  for (auto handle = failed_write_backs.begin(); handle != failed_write_backs.end();) {
    if (channel_of(*handle) >= 0) {
      ++handle;
      continue;
    }
    Status s = storage::begin();
    if (s.ok()) s = apply_journaled(*handle);
    if (s.ok()) s = storage::commit();
    if (!s.ok()) {
      storage::rollback();
      ++handle;
      continue;
    }
    shocst("HOST", "the account of %s has been written back", handle->c_str());
    handle = failed_write_backs.erase(handle);
  }
  return failed_write_backs.size();
}

}  // namespace host
