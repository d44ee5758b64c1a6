// accounts.cpp -- account records in the account file (accbb's table), for
// the host's own code.
//
// The host reads and writes accounts by handle here, without touching the
// module's dfaSetBlk selection; the module reaches the same records through
// the dfa* services on accbb.
#include "host/storage/accounts.h"

#include <cstring>

#include "host/storage/datafile_handle.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace host::storage {

std::optional<usracc> read_account(std::string_view handle) {
  if (accbb == nullptr) return std::nullopt;
  usracc account;
  if (find_record(*accbb, handle, &account, nullptr) != Outcome::done) return std::nullopt;
  return account;
}

Status write_account(const usracc& account) {
  if (is_reserved(record_key(&account))) return Status::Error("the handle " + record_key(&account) + " is reserved");
  return put_record(kAccountFile, ACCOUNT_SIZE,
                    std::string_view(reinterpret_cast<const char*>(&account), sizeof account));
}

Status insert_account(const usracc& account) {
  if (accbb == nullptr) return Status::Error("the account file is not open");
  if (is_reserved(record_key(&account))) return Status::Error("the handle " + record_key(&account) + " is reserved");
  switch (insert_record(*accbb, &account)) {
    case Outcome::done: return Status::Ok();
    case Outcome::not_done: return Status::Error("an account named " + record_key(&account) + " exists");
    case Outcome::failed: break;
  }
  return Status::Error("cannot store the account " + record_key(&account) + ": " + last_error());
}

bool erase_account(std::string_view handle) { return remove_record(kAccountFile, handle); }

std::vector<std::string> account_handles() { return all_keys(kAccountFile); }

}  // namespace host::storage
