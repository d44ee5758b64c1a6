// reserved_handles.cpp -- handles kept from reuse: a purged retired account
// leaves its handle reserved, so nobody who signs up or changes his handle
// later takes it and, with it, the mail still held or sent for it.  Only the
// sysop's release frees one.
#include <cctype>
#include <optional>
#include <string>

#include "host/storage/accounts.h"
#include "host/storage/kept_answers.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

const Sql kIsReserved("SELECT 1 FROM reserved_handles WHERE handle = ?1");
const Sql kReserve("INSERT OR IGNORE INTO reserved_handles (handle) VALUES (?1)");
const Sql kUnreserve("DELETE FROM reserved_handles WHERE handle = ?1");
const Sql kReservedHandles("SELECT handle FROM reserved_handles ORDER BY handle");

// The answers of is_reserved, by handle folded as the table's NOCASE
// collation folds it: the account file asks for every handle it reads or
// writes, several times a call.  A failed look-up is not kept.
KeptAnswers answers;

std::string folded(std::string_view handle) {
  std::string key(handle);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

bool is_reserved(std::string_view handle) {
  const std::string key = folded(handle);
  if (const std::optional<bool> known = answers.find(key)) return *known;
  Query find(kIsReserved);
  find.text(1, handle);
  const Step step = find.step();
  if (step == Step::failed) return false;
  answers.keep(key, step == Step::row);
  return step == Step::row;
}

Status reserve_handle(std::string_view handle) {
  note_stored_answers_changed();
  Query reserve(kReserve);
  return reserve.text(1, handle).execute();
}

Status unreserve_handle(std::string_view handle, bool* was_reserved) {
  note_stored_answers_changed();
  Query remove(kUnreserve);
  Status s = remove.text(1, handle).execute();
  if (s.ok()) *was_reserved = remove.changes() == 1;
  return s;
}

std::vector<std::string> reserved_handles() {
  Query list(kReservedHandles);
  std::vector<std::string> result;
  while (list.step() == Step::row) result.push_back(list.column_text(0));
  return result;
}

}  // namespace host::storage
