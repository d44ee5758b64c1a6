// known_passwords.cpp -- seeded passwords by their stored hash.
#include "host/scenario/known_passwords.h"

#include <cstring>
#include <optional>
#include <unordered_map>

#include "host/base/requires.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace scenario {
namespace {

// Finds a password again through the hash in the account record. remember_password reads the hash
// back from storage, so the account must be stored first; known_password looks up whatever hash
// the record holds at that time. The map lasts as long as the process, across scenario files.
std::unordered_map<std::string, std::string> password_by_hash;

std::optional<std::string> stored_hash(std::string_view handle) {
  std::optional<usracc> account = host::storage::read_account(handle);
  if (!account) return std::nullopt;
  // The hash may fill its field with no closing zero, so the length is bounded by the field size.
  return std::string(account->pwhash, strnlen(account->pwhash, sizeof account->pwhash));
}

}  // namespace

void remember_password(std::string_view handle, std::string password) {
  REQUIRES(host::storage::database_open() && host::storage::read_account(handle).has_value());
  if (std::optional<std::string> hash = stored_hash(handle)) password_by_hash[*hash] = std::move(password);
}

std::string known_password(std::string_view handle) {
  std::optional<std::string> hash = stored_hash(handle);
  if (!hash) return {};
  auto known = password_by_hash.find(*hash);
  return known != password_by_hash.end() ? known->second : std::string();
}

}  // namespace scenario
