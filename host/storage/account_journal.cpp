// account_journal.cpp -- the write-back journal's table (account_journal,
// created with the fixed tables in database.cpp).
#include "host/storage/account_journal.h"

#include <cstring>

#include "host/storage/datafiles.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

const Sql kJournalAccount(
    "INSERT INTO account_journal (handle, record) VALUES (?1, ?2)"
    " ON CONFLICT (handle) DO UPDATE SET record = excluded.record");
const Sql kJournaledAccount("SELECT record FROM account_journal WHERE handle = ?1");
const Sql kJournaledAccounts("SELECT handle, record FROM account_journal ORDER BY handle");
const Sql kForgetJournaled("DELETE FROM account_journal WHERE handle = ?1");

// An account from a stored record; none when the record is not a whole
// account, so that nothing is ever read past it.
std::optional<usracc> account_of(std::string_view bytes) {
  if (bytes.size() != sizeof(usracc)) return std::nullopt;
  usracc account;
  std::memcpy(&account, bytes.data(), sizeof account);
  return account;
}

}  // namespace

Status journal_account(const usracc& account) {
  return Query(kJournalAccount).text(1, record_key(&account)).blob(2, &account, sizeof account).execute();
}

Status journaled_account(std::string_view handle, std::optional<usracc>* account) {
  Query q(kJournaledAccount);
  const Step step = q.text(1, handle).step();
  if (step == Step::failed) return Status::Error(q.error());
  *account = step == Step::row ? account_of(q.column_bytes(0)) : std::nullopt;
  if (step == Step::row && !*account)
    return Status::Error("the write-back journal's entry for " + std::string(handle) + " is damaged");
  return Status::Ok();
}

Status journaled_accounts(std::vector<usracc>* accounts) {
  accounts->clear();
  Query q(kJournaledAccounts);
  Step step;
  while ((step = q.step()) == Step::row) {
    std::optional<usracc> account = account_of(q.column_bytes(1));
    if (!account) return Status::Error("the write-back journal's entry for " + q.column_text(0) + " is damaged");
    accounts->push_back(*account);
  }
  return step == Step::failed ? Status::Error(q.error()) : Status::Ok();
}

Status forget_journaled(std::string_view handle) { return Query(kForgetJournaled).text(1, handle).execute(); }

}  // namespace host::storage
