// account_journal.cpp -- the write-back journal's table (account_journal,
// created with the fixed tables in database.cpp).
#include "host/storage/account_journal.h"

#include <strings.h>

#include <cstring>
#include <string>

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

// The account of HANDLE's entry, stored as BYTES, into *ACCOUNT; an error
// when the bytes are not a whole account record, or the record is another
// user's (the entry would write that user's account, or make one for a
// handle nobody has).  Nothing is ever read past the record.
Status account_of(std::string_view handle, std::string_view bytes, usracc* account) {
  const std::string entry = "the write-back journal's entry for " + std::string(handle);
  const std::string restore = "; restore the database from a backup";
  if (bytes.size() != sizeof(usracc))
    return Status::Error(entry + " is damaged (not a whole account record)" + restore);
  std::memcpy(account, bytes.data(), sizeof *account);
  const std::string key = record_key(account);
  if (strcasecmp(key.c_str(), std::string(handle).c_str()) != 0)
    return Status::Error(entry + " is damaged (it holds the account of '" + key + "')" + restore);
  return Status::Ok();
}

}  // namespace

Status journal_account(const usracc& account) {
  return Query(kJournalAccount).text(1, record_key(&account)).blob(2, &account, sizeof account).execute();
}

Status journaled_account(std::string_view handle, std::optional<usracc>* account) {
  Query q(kJournaledAccount);
  const Step step = q.text(1, handle).step();
  if (step == Step::failed) return Status::Error(q.error());
  account->reset();
  if (step != Step::row) return Status::Ok();
  usracc found;
  Status s = account_of(handle, q.column_bytes(0), &found);
  if (s.ok()) *account = found;
  return s;
}

Status journaled_accounts(std::vector<usracc>* accounts) {
  accounts->clear();
  Query q(kJournaledAccounts);
  Step step;
  while ((step = q.step()) == Step::row) {
    usracc account;
    Status s = account_of(q.column_text(0), q.column_bytes(1), &account);
    if (!s.ok()) return s;
    accounts->push_back(account);
  }
  return step == Step::failed ? Status::Error(q.error()) : Status::Ok();
}

Status forget_journaled(std::string_view handle) { return Query(kForgetJournaled).text(1, handle).execute(); }

}  // namespace host::storage
