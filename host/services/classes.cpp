// classes.cpp -- the in-memory class table behind fndcls and class_ptr.
#include "host/services/classes.h"

#include <cstring>
#include <deque>

#include "host/services/users.h"
#include "host/storage/accounts.h"

namespace host::services {
namespace {

struct LoadedClass {
  clsrec record{};
  std::vector<std::string> keys;
};

// A deque keeps every record at a stable address while classes are added.
std::deque<LoadedClass> loaded;

void add(const storage::ClassInfo& info) {
  LoadedClass c;
  stzcpy(c.record.name, info.name.c_str(), sizeof c.record.name);
  c.record.flags = info.day_based ? CLASS_DAY_BASED : 0;
  c.keys = info.keys;
  loaded.push_back(std::move(c));
}

}  // namespace

Status load_classes() {
  forget_key_answers();
  loaded.clear();
  for (const storage::ClassInfo& info : storage::all_classes()) add(info);
  if (find_class("DEFAULT") == nullptr) add(storage::ClassInfo{"DEFAULT", false, {}});
  return Status::Ok();
}

clsrec* find_class(std::string_view name) {
  for (LoadedClass& c : loaded) {
    if (name.size() == std::strlen(c.record.name) &&
        sameas(std::string(name).c_str(), c.record.name)) {
      return &c.record;
    }
  }
  return nullptr;
}

clsrec* class_for(std::string_view name) {
  clsrec* cls = find_class(name);
  return cls != nullptr ? cls : find_class("DEFAULT");
}

bool class_holds_key(const clsrec* cls, std::string_view key) {
  for (const LoadedClass& c : loaded) {
    if (&c.record != cls) continue;
    for (const std::string& k : c.keys) {
      if (k.size() == key.size() && sameas(k.c_str(), std::string(key).c_str())) return true;
    }
  }
  return false;
}

}  // namespace host::services

struct clsrec* fndcls(const char* name) {
  return host::services::find_class(name == nullptr ? "" : name);
}
