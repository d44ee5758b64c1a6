// accounts.cpp -- account records in the account file (accbb's table), for
// the host's own code.
//
// The host reads and writes accounts by handle here, without touching the
// module's dfaSetBlk selection; the module reaches the same records through
// the dfa* services on accbb.
#include "host/storage/accounts.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/storage/database.h"
#include "host/storage/datafile_handle.h"
#include "host/storage/datafiles.h"
#include "host/storage/query.h"

namespace host::storage {

// The result is emptied before the first check, so an error never leaves a caller's earlier
// account in place.
Status find_account(std::string_view handle, std::optional<usracc>* account) {
  account->reset();
  if (accbb == nullptr) return Status::Error("the account file is not open");
  // Left uninitialised: it is copied out only on Outcome::done, after find_record has found a
  // record for it.
  usracc found;
  switch (find_record(*accbb, handle, &found, nullptr)) {
    case Outcome::done: *account = found; return Status::Ok();
    case Outcome::not_done: return Status::Ok();
    case Outcome::failed: break;
  }
  return Status::Error("cannot read the account " + std::string(handle) + ": " + last_error());
}

std::optional<usracc> read_account(std::string_view handle) {
  std::optional<usracc> account;
  if (!find_account(handle, &account).ok()) return std::nullopt;
  return account;
}

Status write_account(const usracc& account) {
  // The key comes from the record itself, so the reserved check names the same handle the error
  // reports.
  if (is_reserved(record_key(&account))) return Status::Error("the handle " + record_key(&account) + " is reserved");
  // The struct is stored as its raw bytes, so the layout of usracc is the stored format:
  // account_flags finds its field by offset, and accounts_after copies whole records back.
  return put_record(kAccountFile, ACCOUNT_SIZE,
                    std::string_view(reinterpret_cast<const char*>(&account), sizeof account));
}

Status insert_account(const usracc& account) {
  if (accbb == nullptr) return Status::Error("the account file is not open");
  if (is_reserved(record_key(&account))) return Status::Error("the handle " + record_key(&account) + " is reserved");
  // Unlike write_account, this does not replace: not_done means the handle is taken and gets its
  // own error, apart from a database failure.
  switch (insert_record(*accbb, &account)) {
    case Outcome::done: return Status::Ok();
    case Outcome::not_done: return Status::Error("an account named " + record_key(&account) + " exists");
    case Outcome::failed: break;
  }
  return Status::Error("cannot store the account " + record_key(&account) + ": " + last_error());
}

bool erase_account(std::string_view handle) { return remove_record(kAccountFile, handle); }

std::vector<std::string> account_handles() { return all_keys(kAccountFile); }

namespace {

// account_flags(record): the flags field of an account record, NULL for a
// record too short to hold it.
void account_flags(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int size = sqlite3_value_bytes(arguments[0]);
  const void* record = sqlite3_value_blob(arguments[0]);
  // The bound is the end of the flags field, not the whole struct, so a shorter record that still
  // holds the field is answered. A NULL result makes the test in accounts_after untrue, which
  // leaves such a record out of retired-only pages.
  if (record == nullptr || size < static_cast<int>(offsetof(usracc, flags) + sizeof(usracc::flags))) {
    sqlite3_result_null(context);
    return;
  }
  decltype(usracc::flags) flags;
  // Copied rather than read through a cast pointer, since the blob may not be aligned for the
  // field.
  std::memcpy(&flags, static_cast<const char*>(record) + offsetof(usracc, flags), sizeof flags);
  sqlite3_result_int(context, flags);
}

}  // namespace

Status register_account_functions() {
  // SQLite keeps functions per connection, so this must run after each open and before a statement
  // naming account_flags is prepared. It may be declared deterministic because the result depends
  // on the record's bytes alone.
  if (sqlite3_create_function_v2(db(), "account_flags", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, account_flags,
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Status::Error("cannot define account_flags: " + last_error());
  }
  return Status::Ok();
}

Status accounts_after(std::string_view after, size_t count, bool retired_only, std::vector<usracc>* page) {
  // Static, so the statement keeps one number in the statement cache; an Sql built per call would
  // take a new slot each time. The mask is 0x0008 | 0x0002 = 0x000A: flags 0x0008 give 0x0008 and
  // match, flags 0x000A give 0x000A and do not.
  static const Sql sql("SELECT record FROM " + table_for(kAccountFile) +
                       " WHERE key > ?1 AND (?3 = 0 OR account_flags(record) & " +
                       std::to_string(ACCOUNT_RETIRED | ACCOUNT_ACTIVE) + " = " + std::to_string(ACCOUNT_RETIRED) +
                       ") ORDER BY key LIMIT ?2");
  page->clear();
  Query query(sql);
  query.text(1, after).integer(2, static_cast<int64_t>(count)).integer(3, retired_only ? 1 : 0);
  Step step;
  while ((step = query.step()) == Step::row) {
    std::string_view record = query.column_bytes(0);
    usracc account{};
    // A short record leaves the zeroed tail of the struct as it is, and a long one is cut at the
    // struct's size.
    std::memcpy(&account, record.data(), std::min(record.size(), sizeof account));
    page->push_back(account);
  }
  if (step == Step::done) return Status::Ok();
  page->clear();
  return Status::Error("cannot read the accounts after '" + std::string(after) + "': " + last_error());
}

}  // namespace host::storage
