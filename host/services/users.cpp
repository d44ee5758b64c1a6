// users.cpp -- the host's rules for users and handles: keys, the characters
// a handle may hold, normalisation and comparison, and the key records that
// a handle change carries over.
//
// Handles compare without regard to the case of ASCII letters.  A key list
// (getlst/givkey) is the keys separated by blanks, NUL-terminated.
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/settings.h"
#include "host/services/classes.h"
#include "host/services/users.h"
#include "host/storage/accounts.h"

namespace {

int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The answers of the key test within the current host call, by handle and
// key (both folded): a module asks the same question several times a call
// (the offer test, can_pay, validation).  Forgotten at the start of every
// call and whenever a key is given, so no answer outlives what it read.
std::unordered_map<std::string, bool> key_answers;

std::string answer_key(std::string_view handle, std::string_view key) {
  std::string folded;
  folded.reserve(handle.size() + key.size() + 1);
  for (char c : handle) folded += static_cast<char>(fold(c));
  folded += '\0';
  for (char c : key) folded += static_cast<char>(fold(c));
  return folded;
}

bool current_user_holds(const char* key) {
  if (key == nullptr || key[0] == '\0') return true;
  if (usaptr == nullptr || usaptr->handle[0] == '\0') return false;
  std::string handle(usaptr->handle, strnlen(usaptr->handle, HANDLE_SIZE));
  std::string question = answer_key(handle, key);
  auto known = key_answers.find(question);
  if (known != key_answers.end()) return known->second;
  bool holds = host::storage::holds_key(handle, key);
  if (!holds) {
    const clsrec* cls = usrptr != nullptr ? usrptr->class_ptr : nullptr;
    if (cls == nullptr) cls = host::services::class_for(usaptr->class_name);
    holds = host::services::class_holds_key(cls, key);
  }
  key_answers.emplace(std::move(question), holds);
  return holds;
}

}  // namespace

int haskey(const char* key) { return current_user_holds(key) ? 1 : 0; }

int stdchk(const char* key) { return current_user_holds(key) ? 1 : 0; }

int isuidc(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  if (c == '-' || c == '.' || c == '_' || c == '\'') return 1;
  if (c >= '0' && c <= '9') return host::settings().digits_in_handles ? 1 : 0;
  if (c == ' ') return host::settings().blank_in_handles ? 1 : 0;
  return 0;
}

void makhdl(char* handle) {
  char* out = handle;
  bool word_start = true;
  bool pending_blank = false;
  for (const char* in = handle; *in != '\0'; ++in) {
    if (*in == ' ') {
      pending_blank = (out != handle);
      word_start = true;
      continue;
    }
    if (pending_blank) *out++ = ' ';
    pending_blank = false;
    char c = *in;
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    word_start = false;
    *out++ = c;
  }
  *out = '\0';
}

int sameas(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  while (*a != '\0' && fold(*a) == fold(*b)) ++a, ++b;
  return fold(*a) == fold(*b) ? 1 : 0;
}

int samein(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  size_t n = std::strlen(a);
  for (const char* start = b;; ++start) {
    size_t i = 0;
    while (i < n && start[i] != '\0' && fold(start[i]) == fold(a[i])) ++i;
    if (i == n) return 1;
    if (*start == '\0') return 0;
  }
}

int getlst(const char* handle, char* list) {
  std::string joined;
  for (const std::string& key : host::storage::keys_of(handle)) {
    if (joined.size() + key.size() + 1 >= KEY_LIST_SIZE) break;
    if (!joined.empty()) joined += ' ';
    joined += key;
  }
  std::memcpy(list, joined.c_str(), joined.size() + 1);
  return 1;
}

namespace host::services {
void forget_key_answers() { key_answers.clear(); }
}  // namespace host::services

int nkyrec(const char* handle) { return host::storage::create_key_record(handle).ok() ? 1 : 0; }

int givkey(const char* handle, const char* list) {
  host::services::forget_key_answers();
  std::vector<std::string> keys;
  std::istringstream words(std::string(list, strnlen(list, KEY_LIST_SIZE)));
  for (std::string key; words >> key;) keys.push_back(key);
  return host::storage::give_keys(handle, keys).ok() ? 1 : 0;
}

int addxrf(const char* handle) { return host::storage::add_cross_reference(handle).ok() ? 1 : 0; }
