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

std::vector<std::string> column_list(Query& query) {
  std::vector<std::string> result;
  while (query.step() == Step::row) result.push_back(query.column_text(0));
  return result;
}

}  // namespace

Status put_class(const ClassInfo& info) {
  Query put("INSERT INTO classes (name, day_based) VALUES (?1, ?2)"
            " ON CONFLICT (name) DO UPDATE SET name = excluded.name, day_based = excluded.day_based");
  Status s = put.text(1, info.name).integer(2, info.day_based ? 1 : 0).execute();
  if (!s.ok()) return s;
  Query clear("DELETE FROM class_keys WHERE class_name = ?1");
  s = clear.text(1, info.name).execute();
  for (const std::string& key : info.keys) {
    if (!s.ok()) return s;
    Query add("INSERT OR IGNORE INTO class_keys (class_name, key) VALUES (?1, ?2)");
    s = add.text(1, info.name).text(2, key).execute();
  }
  return s;
}

std::vector<ClassInfo> all_classes() {
  std::vector<ClassInfo> classes;
  Query list("SELECT name, day_based FROM classes ORDER BY name");
  while (list.step() == Step::row) classes.push_back({list.column_text(0), list.column_integer(1) != 0, {}});
  for (ClassInfo& info : classes) {
    Query keys("SELECT key FROM class_keys WHERE class_name = ?1 ORDER BY key");
    keys.text(1, info.name);
    info.keys = column_list(keys);
  }
  return classes;
}

std::vector<std::string> keys_of(std::string_view handle) {
  Query keys("SELECT key FROM held_keys WHERE handle = ?1 ORDER BY key");
  keys.text(1, handle);
  return column_list(keys);
}

bool has_key_record(std::string_view handle) {
  Query find("SELECT 1 FROM key_records WHERE handle = ?1");
  return find.text(1, handle).step() == Step::row;
}

Status create_key_record(std::string_view handle) {
  Query create("INSERT OR IGNORE INTO key_records (handle) VALUES (?1)");
  return create.text(1, handle).execute();
}

Status give_keys(std::string_view handle, const std::vector<std::string>& keys) {
  Status s = create_key_record(handle);
  for (const std::string& key : keys) {
    if (!s.ok()) return s;
    if (key.empty()) continue;
    Query give("INSERT OR IGNORE INTO held_keys (handle, key) VALUES (?1, ?2)");
    s = give.text(1, handle).text(2, key).execute();
  }
  return s;
}

Status add_cross_reference(std::string_view handle) {
  Query add("INSERT OR IGNORE INTO cross_references (handle) VALUES (?1)");
  return add.text(1, handle).execute();
}

bool has_cross_reference(std::string_view handle) {
  Query find("SELECT 1 FROM cross_references WHERE handle = ?1");
  return find.text(1, handle).step() == Step::row;
}

bool holds_key(std::string_view handle, std::string_view key) {
  Query find("SELECT 1 FROM held_keys WHERE handle = ?1 AND key = ?2");
  return find.text(1, handle).text(2, key).step() == Step::row;
}

Status erase_keys(std::string_view handle) {
  for (const char* sql : {"DELETE FROM held_keys WHERE handle = ?1", "DELETE FROM key_records WHERE handle = ?1",
                          "DELETE FROM cross_references WHERE handle = ?1"}) {
    Query erase(sql);
    Status s = erase.text(1, handle).execute();
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace host::storage
