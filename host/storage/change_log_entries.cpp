// change_log_entries.cpp -- the `change_log_entries` table (see
// change_log_entries.h).
#include "host/storage/change_log_entries.h"

#include "host/storage/database.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

// Neither seq nor written_at is given: AUTOINCREMENT numbers the entry, never reusing a removed
// one's number, and written_at starts at -1.
const Sql kAdd("INSERT INTO change_log_entries (path, entry) VALUES (?1, ?2)");
const Sql kWaiting("SELECT seq, path, entry, written_at FROM change_log_entries ORDER BY seq");
// The bound spares entries added later, and the path spares other files. With 4, 5 and 7 for one
// path and 6 for another, marking the first up to 5 changes 4 and 5 only.
const Sql kMark("UPDATE change_log_entries SET written_at = ?3 WHERE path = ?1 AND seq <= ?2");
const Sql kRemove("DELETE FROM change_log_entries WHERE path = ?1 AND seq <= ?2");

}  // namespace

Status add_change_log_entry(std::string_view path, std::string_view text) {
  Query add(kAdd);
  return add.text(1, path).text(2, text).execute();
}

Status waiting_change_log_entries(std::vector<ChangeLogEntry>* entries) {
  Query list(kWaiting);
  entries->clear();
  Step step = Step::done;
  // The loop ends both at the last row and on a failure, so the final step alone tells a whole
  // list from one cut short.
  while ((step = list.step()) == Step::row)
    entries->push_back({list.column_integer(0), list.column_text(1), list.column_text(2), list.column_integer(3)});
  if (step == Step::failed) return Status::Error("cannot read the change log entries: " + last_error());
  return Status::Ok();
}

Status mark_change_log_entries(std::string_view path, int64_t up_to_seq, int64_t at) {
  Query mark(kMark);
  return mark.text(1, path).integer(2, up_to_seq).integer(3, at).execute();
}

Status remove_change_log_entries(std::string_view path, int64_t up_to_seq) {
  Query remove(kRemove);
  return remove.text(1, path).integer(2, up_to_seq).execute();
}

}  // namespace host::storage
