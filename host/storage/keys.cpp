// keys.cpp -- accounting classes, key records and cross references, the
// parts of accounts.h that are not account records.
//
// Tables (created by database.cpp), all case-insensitive on names and keys:
//   classes (name, day_based), class_keys (class_name, key),
//   key_records (handle): the handle has a key record, held or not any key,
//   held_keys (handle, key): the keys of that record,
//   cross_references (handle).

#include "host/storage/accounts.h"
#include "host/storage/query.h"

namespace host::storage {
namespace {

// Held in memory only and compared only for equality: it matters that a change moves it, not by
// how much.
uint64_t stored_answer_changes = 0;

// On a conflict the name is written again too, so putting "PAID" over a stored "Paid" also changes
// the spelling, the two being one key without regard to case.
const Sql kPutClass(
    "INSERT INTO classes (name, day_based) VALUES (?1, ?2)"
    " ON CONFLICT (name) DO UPDATE SET name = excluded.name, day_based = excluded.day_based");
const Sql kClearClassKeys("DELETE FROM class_keys WHERE class_name = ?1");
const Sql kAddClassKey("INSERT OR IGNORE INTO class_keys (class_name, key) VALUES (?1, ?2)");
const Sql kAllClasses("SELECT name, day_based FROM classes ORDER BY name");
const Sql kClassKeys("SELECT key FROM class_keys WHERE class_name = ?1 ORDER BY key");
const Sql kKeysOf("SELECT key FROM held_keys WHERE handle = ?1 ORDER BY key");
const Sql kHasKeyRecord("SELECT 1 FROM key_records WHERE handle = ?1");
const Sql kCreateKeyRecord("INSERT OR IGNORE INTO key_records (handle) VALUES (?1)");
const Sql kGiveKey("INSERT OR IGNORE INTO held_keys (handle, key) VALUES (?1, ?2)");
const Sql kTakeKey("DELETE FROM held_keys WHERE handle = ?1 AND key = ?2");
const Sql kAddCrossReference("INSERT OR IGNORE INTO cross_references (handle) VALUES (?1)");
const Sql kHasCrossReference("SELECT 1 FROM cross_references WHERE handle = ?1");
const Sql kHoldsKey("SELECT 1 FROM held_keys WHERE handle = ?1 AND key = ?2");
const Sql kEraseHeldKeys("DELETE FROM held_keys WHERE handle = ?1");
const Sql kEraseKeyRecord("DELETE FROM key_records WHERE handle = ?1");
const Sql kEraseCrossReference("DELETE FROM cross_references WHERE handle = ?1");

// A failed step ends the loop just as the end of the rows does, so the list may be short or empty
// after a failure; the caller gets no status to tell the two apart.
std::vector<std::string> column_list(Query& query) {
  std::vector<std::string> result;
  while (query.step() == Step::row) result.push_back(query.column_text(0));
  return result;
}

}  // namespace

uint64_t stored_answers_version() { return stored_answer_changes; }

void note_stored_answers_changed() { ++stored_answer_changes; }

// Replaces the class whole: keys A and B put over stored B and C leave A and B. No transaction is
// opened here, so a failure midway leaves undoing the earlier statements to the caller's
// transaction.
Status put_class(const ClassInfo& info) {
  // Counted before the first write, so kept answers are dropped even when a later statement fails.
  note_stored_answers_changed();
  Query put(kPutClass);
  Status s = put.text(1, info.name).integer(2, info.day_based ? 1 : 0).execute();
  if (!s.ok()) return s;
  Query clear(kClearClassKeys);
  s = clear.text(1, info.name).execute();
  for (const std::string& key : info.keys) {
    // Tests the statement before this one, which on the first pass is the clearing; the status of
    // the last one run is returned after the loop.
    if (!s.ok()) return s;
    Query add(kAddClassKey);
    s = add.text(1, info.name).text(2, key).execute();
  }
  return s;
}

std::vector<ClassInfo> all_classes() {
  std::vector<ClassInfo> classes;
  Query list(kAllClasses);
  while (list.step() == Step::row) classes.push_back({list.column_text(0), list.column_integer(1) != 0, {}});
  // The key lists were left empty above and are filled here, with one query for each class.
  for (ClassInfo& info : classes) {
    Query keys(kClassKeys);
    keys.text(1, info.name);
    info.keys = column_list(keys);
  }
  return classes;
}

std::vector<std::string> keys_of(std::string_view handle) {
  Query keys(kKeysOf);
  keys.text(1, handle);
  return column_list(keys);
}

// A look-up that fails answers false, like a missing record.
bool has_key_record(std::string_view handle) {
  Query find(kHasKeyRecord);
  return find.text(1, handle).step() == Step::row;
}

Status create_key_record(std::string_view handle) {
  Query create(kCreateKeyRecord);
  return create.text(1, handle).execute();
}

// The key record is made first, so an empty list still leaves the handle with a record that holds
// no key. Keys already held stay, and giving one again changes nothing.
Status give_keys(std::string_view handle, const std::vector<std::string>& keys) {
  note_stored_answers_changed();
  Status s = create_key_record(handle);
  for (const std::string& key : keys) {
    if (!s.ok()) return s;
    if (key.empty()) continue;
    Query give(kGiveKey);
    s = give.text(1, handle).text(2, key).execute();
  }
  return s;
}

// Leaves the key record in place even when its last key goes; taking a key that is not held is Ok.
Status take_key(std::string_view handle, std::string_view key) {
  note_stored_answers_changed();
  Query take(kTakeKey);
  return take.text(1, handle).text(2, key).execute();
}

Status add_cross_reference(std::string_view handle) {
  Query add(kAddCrossReference);
  return add.text(1, handle).execute();
}

bool has_cross_reference(std::string_view handle) {
  Query find(kHasCrossReference);
  return find.text(1, handle).step() == Step::row;
}

// Looks only at keys given to the handle itself; those of a class in class_keys are not consulted.
bool holds_key(std::string_view handle, std::string_view key) {
  Query find(kHoldsKey);
  return find.text(1, handle).text(2, key).step() == Step::row;
}

Status erase_keys(std::string_view handle) {
  note_stored_answers_changed();
  // Stops at the first failure, leaving the later tables untouched; a handle with no rows in them
  // is Ok.
  for (const Sql* sql : {&kEraseHeldKeys, &kEraseKeyRecord, &kEraseCrossReference}) {
    Query erase(*sql);
    Status s = erase.text(1, handle).execute();
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace host::storage
