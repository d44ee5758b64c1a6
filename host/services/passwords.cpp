// passwords.cpp -- yescrypt hashing through libcrypt.
#include "host/services/passwords.h"

#include <crypt.h>

#include <cstring>
#include <string>

namespace host {

// Stores a password as a salted hash text and checks one by hashing it again and comparing the
// texts. The account's field is touched only after hashing has succeeded, so a failure leaves the
// old hash in place. An account with an empty field matches no password.
Status hash_password(std::string_view password, usracc* account, HashCost cost) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // yescrypt's count: 0 is libcrypt's default, 1 the least.
  const unsigned long count = cost == HashCost::least ? 1 : 0;
  if (crypt_gensalt_rn("$y$", count, nullptr, 0, salt, sizeof salt) == nullptr) {
    return Status::Error("cannot make a password salt");
  }
  crypt_data data{};
  std::string clear(password);
  const char* hash = crypt_rn(clear.c_str(), salt, &data, sizeof data);
  if (hash == nullptr || hash[0] == '*' || std::strlen(hash) >= sizeof account->pwhash) {
    return Status::Error("cannot hash the password");
  }
  // Clears the whole field so that no tail of a longer, older hash remains and the text ends in a
  // NUL.
  std::memset(account->pwhash, 0, sizeof account->pwhash);
  std::memcpy(account->pwhash, hash, std::strlen(hash));
  return Status::Ok();
}

bool verify_password(std::string_view password, const usracc& account) {
  return password_matches(password, stored_hash(account));
}

bool password_matches(std::string_view password, std::string_view stored_text) {
  if (stored_text.empty()) return false;
  const std::string stored(stored_text);
  crypt_data data{};
  std::string clear(password);
  // The stored text doubles as the setting: crypt_rn takes the method, cost and salt from it.
  const char* hash = crypt_rn(clear.c_str(), stored.c_str(), &data, sizeof data);
  return hash != nullptr && hash[0] != '*' && stored == hash;
}

std::string stored_hash(const usracc& account) {
  return std::string(account.pwhash, strnlen(account.pwhash, sizeof account.pwhash));
}

}  // namespace host
