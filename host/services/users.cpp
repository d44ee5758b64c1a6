// users.cpp -- the host's rules for users and handles: keys, the characters
// a handle may hold, normalisation and comparison, and the key records that
// a handle change carries over.
//
// Handles compare without regard to the case of ASCII letters.  A key list
// (alclst/givkey) is the keys separated by blanks, NUL-terminated, and has
// no bound: every key of a handle fits in it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/base/settings.h"
#include "host/services/classes.h"
#include "host/services/users.h"
#include "host/storage/accounts.h"
#include "host/storage/kept_answers.h"

namespace {

int fold(char letter) {
  const auto c = static_cast<unsigned char>(letter);
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The answers of the key test, by handle, key and class (folded): a module
// asks the same question several times a call and again in later calls
// (the offer test, can_pay, validation).  Kept while the stored keys and
// classes are unchanged and forgotten when the classes are reloaded.
host::storage::KeptAnswers key_answers;

void append_folded(std::string* out, std::string_view text) {
  const size_t start = out->size();
  out->resize(start + text.size() + 1);
  for (size_t n = 0; n < text.size(); ++n) (*out)[start + n] = static_cast<char>(fold(text[n]));
  (*out)[start + text.size()] = '\0';
}

// Writes into *QUESTION the question "does HANDLE, of class CLASS_NAME
// (record CLS), hold KEY", as key_answers keys it.
void ask(std::string_view handle, std::string_view key, std::string_view class_name, const clsrec* cls,
         std::string* question) {
  const auto record = reinterpret_cast<std::uintptr_t>(cls);  // the record's address, as bytes
  question->clear();
  append_folded(question, handle);
  append_folded(question, key);
  append_folded(question, class_name);
  question->append(reinterpret_cast<const char*>(&record), sizeof record);
}

bool current_user_holds(const char* key) {
  if (key == nullptr || key[0] == '\0') return true;
  if (usaptr == nullptr || usaptr->handle[0] == '\0') return false;
  std::string_view handle(usaptr->handle, strnlen(usaptr->handle, HANDLE_SIZE));
  std::string_view class_name(usaptr->class_name, strnlen(usaptr->class_name, sizeof usaptr->class_name));
  const clsrec* assigned = usrptr != nullptr ? usrptr->class_ptr : nullptr;
  static std::string question;  // reused from question to question for its buffer
  ask(handle, key, class_name, assigned, &question);
  if (const std::optional<bool> known = key_answers.find(question)) return *known;
  bool holds = host::storage::holds_key(handle, key);
  if (!holds) {
    const clsrec* cls = assigned != nullptr ? assigned : host::services::class_for(class_name);
    holds = host::services::class_holds_key(cls, key);
  }
  key_answers.keep(question, holds);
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

char* alclst(const char* handle) {
  std::string joined;
  for (const std::string& key : host::storage::keys_of(handle)) {
    if (!joined.empty()) joined += ' ';
    joined += key;
  }
  auto* list = static_cast<char*>(alcmem(joined.size() + 1));
  std::memcpy(list, joined.c_str(), joined.size() + 1);
  return list;
}

namespace host::services {
void forget_key_answers() { key_answers.forget(); }
}  // namespace host::services

int nkyrec(const char* handle) { return host::storage::create_key_record(handle).ok() ? 1 : 0; }

int givkey(const char* handle, const char* list) {
  std::vector<std::string> keys;
  const std::string_view words(list);
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  for (std::size_t start = words.find_first_not_of(kBlanks); start != std::string_view::npos;) {
    const std::size_t end = std::min(words.find_first_of(kBlanks, start), words.size());
    keys.emplace_back(words.substr(start, end - start));
    start = words.find_first_not_of(kBlanks, end);
  }
  return host::storage::give_keys(handle, keys).ok() ? 1 : 0;
}

int addxrf(const char* handle) { return host::storage::add_cross_reference(handle).ok() ? 1 : 0; }
