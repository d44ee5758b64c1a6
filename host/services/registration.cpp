// registration.cpp -- register_module, register_agent, register_pending,
// hook_connect, the password-check vector chkpsw, and gmdnam.
#include "host/services/registration.h"

#include <filesystem>
#include <string>

#include "host/services/passwords.h"

namespace host::services {
namespace {
// Keeps what the module registers for the host to read back: one module, one agent, one pending
// table and a list of connect hooks. Registering again replaces a single pointer, while hooks add
// up in call order. Only pointers are kept, so the descriptors must outlive their registration.
struct module* the_module = nullptr;
struct agent* the_agent = nullptr;
const struct pending_pair* pending_table = nullptr;
std::vector<int (*)(void)> hooks;
// The answer the next password check gives without hashing: -1 none, 0
// refused, 1 accepted.
int next_answer = -1;
}  // namespace

struct module* registered_module() {
  return the_module;
}
struct agent* registered_agent() {
  return the_agent;
}
const std::vector<int (*)(void)>& connect_hooks() { return hooks; }

const struct pending_pair* registered_pending(int channel) {
  if (pending_table == nullptr || channel < 0 || channel >= MAX_CHANNELS) return nullptr;
  // The table is indexed by channel, so it must have MAX_CHANNELS entries.
  return &pending_table[channel];
}

void clear_registrations() {
  the_module = nullptr;
  the_agent = nullptr;
  pending_table = nullptr;
  hooks.clear();
  chkpsw = host_check_password;
  next_answer = -1;
}

int host_check_password(const char* password) {
  if (next_answer >= 0) {
    const int answer = next_answer;
    // A preset answer serves one check: after answer_next_password_check(true) the next call
    // returns 1 whatever the password, and the one after it hashes again.
    next_answer = -1;
    return answer;
  }
  if (usaptr == nullptr || password == nullptr) return 0;
  return verify_password(password, *usaptr) ? 1 : 0;
}

void answer_next_password_check(bool matches) { next_answer = matches ? 1 : 0; }

void end_password_answer() { next_answer = -1; }

}  // namespace host::services

int (*chkpsw)(const char* password) = host::services::host_check_password;

int register_module(struct module* descriptor) {
  host::services::the_module = descriptor;
  return 1;
}

void register_agent(struct agent* descriptor) { host::services::the_agent = descriptor; }

void register_pending(const struct pending_pair* table) { host::services::pending_table = table; }

void hook_connect(int (*routine)(void)) {
  if (routine != nullptr) host::services::hooks.push_back(routine);
}

char* gmdnam(const char* mdf_name) {
  // Static so that the returned pointer outlives the call; the next call overwrites the text.
  // "dir/ABC.MDF" gives "ABC".
  static std::string name;
  name = std::filesystem::path(mdf_name != nullptr ? mdf_name : "").stem().string();
  return name.data();
}
