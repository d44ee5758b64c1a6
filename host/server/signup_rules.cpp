// signup_rules.cpp -- a new user's handle, password and account (see
// signup_rules.h).
#include "host/server/signup_rules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/api/host_services.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"

namespace host::server {
namespace {

// The refusal texts below spell these bounds out in digits, so a changed constant needs its
// message changed too.
constexpr size_t kShortestHandle = 3;
constexpr size_t kShortestPassword = 4;
constexpr size_t kLongestPassword = 100;

}  // namespace

// Returns the tidied handle, or an empty string with the reason in *why. Length, reservation and
// existing accounts are checked on the tidied form, since that is what gets stored.
std::string new_handle_from(const std::string& typed, std::string* why) {
  for (char c : typed) {
    if (isuidc(static_cast<unsigned char>(c)) == 0) {
      *why = std::string("The character '") + c + "' cannot stand in a handle.";
      return "";
    }
  }
  std::vector<char> buffer(typed.begin(), typed.end());
  buffer.push_back('\0');
  // makhdl works in place on a C string, hence the writable copy with its own NUL.
  makhdl(buffer.data());
  const std::string handle(buffer.data());
  if (handle.size() < kShortestHandle || handle.size() >= HANDLE_SIZE) {
    *why = "A handle has 3 to 29 characters.";
    return "";
  }
  if (storage::is_reserved(handle)) {
    *why = "That handle is reserved.";
    return "";
  }
  if (storage::read_account(handle).has_value()) {
    *why = "The handle " + handle + " is taken.";
    return "";
  }
  return handle;
}

bool acceptable_password(const std::string& password, std::string* why) {
  if (password.size() >= kShortestPassword && password.size() <= kLongestPassword) return true;
  *why = "A password has 4 to 100 characters.";
  return false;
}

Status make_account(const std::string& handle, const std::string& password) {
  usracc account{};
  // One byte is left over, so the zeroed record keeps its final NUL; the class name below relies
  // on the same zeroes.
  std::memcpy(account.handle, handle.data(), std::min(handle.size(), sizeof account.handle - 1));
  std::memcpy(account.class_name, "DEFAULT", 7);
  // A failed hash skips the insert, so no account is stored without a password.
  Status s = hash_password(password, &account);
  // Taken meanwhile by another caller's sign-up or a handle change?
  if (s.ok()) s = storage::insert_account(account);
  return s;
}

}  // namespace host::server
