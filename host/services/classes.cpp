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
  bool stored = true;  // false: no longer stored; kept for the pointers to it
};

// A deque keeps every record at a stable address while classes are added;
// none is ever removed, since channels and the module keep class pointers.
std::deque<LoadedClass> loaded;

LoadedClass* loaded_named(std::string_view name) {
  for (LoadedClass& c : loaded) {
    if (name.size() == std::strlen(c.record.name) && sameas(std::string(name).c_str(), c.record.name)) return &c;
  }
  return nullptr;
}

// Loads INFO into the record of its name, in place, or into a new one.
void load(const storage::ClassInfo& info) {
  LoadedClass* c = loaded_named(info.name);
  if (c == nullptr) {
    c = &loaded.emplace_back();
    stzcpy(c->record.name, info.name.c_str(), sizeof c->record.name);
  }
  c->record.flags = info.day_based ? CLASS_DAY_BASED : 0;
  c->keys = info.keys;
  c->stored = true;
}

}  // namespace

Status load_classes() {
  forget_key_answers();
  for (LoadedClass& c : loaded) c.stored = false;
  for (const storage::ClassInfo& info : storage::all_classes()) load(info);
  if (find_class("DEFAULT") == nullptr) load(storage::ClassInfo{"DEFAULT", false, {}});
  return Status::Ok();
}

clsrec* find_class(std::string_view name) {
  LoadedClass* c = loaded_named(name);
  return c != nullptr && c->stored ? &c->record : nullptr;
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
