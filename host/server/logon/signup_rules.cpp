// signup_rules.cpp -- a new user's handle, password and account (see
// signup_rules.h).
#include "host/server/logon/signup_rules.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/call.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/handle_skeletons.h"

namespace host::server {
namespace {

// Vets a new user's handle and password and creates the account. check_signup() asks the throttle
// and then handle_free(); make_account() fills in the record on the loop, lets a worker hash the
// password into it, and stores it back on the loop. The vetting functions explain a refusal
// through `why`, while make_account() reports a Status.
constexpr size_t kShortestHandle = 3;
constexpr size_t kShortestPassword = 4;
constexpr size_t kLongestPassword = 100;

}  // namespace

std::string new_handle_from(const std::string& typed, std::string* why) {
  for (char c : typed) {
    if (isuidc(static_cast<unsigned char>(c)) == 0) {
      *why = std::string("The character '") + c + "' cannot stand in a handle.";
      return "";
    }
  }
  // makhdl() works in place, so it gets a writable, terminated copy; the length is judged on what
  // it leaves, not on what was typed.
  std::vector<char> buffer(typed.begin(), typed.end());
  buffer.push_back('\0');
  makhdl(buffer.data());
  std::string handle(buffer.data());
  if (handle.size() < kShortestHandle || handle.size() >= HANDLE_SIZE) {
    *why = "A handle has 3 to 29 characters.";
    return "";
  }
  return handle;
}

bool handle_free(const std::string& handle, std::string* why) {
  if (storage::is_reserved(handle)) {
    *why = "That handle is reserved.";
    return false;
  }
  std::optional<usracc> account;
  // A failed lookup counts as not free, here and for the lookalike below, so a storage error
  // cannot let a duplicate through.
  if (!storage::find_account(handle, &account).ok()) {
    *why = "The board cannot check that handle now; please try again later.";
    return false;
  }
  if (account.has_value()) {
    *why = "The handle " + handle + " is taken.";
    return false;
  }
  std::optional<std::string> lookalike;
  if (!storage::find_lookalike(handle, &lookalike).ok()) {
    *why = "The board cannot check that handle now; please try again later.";
    return false;
  }
  if (lookalike.has_value()) {
    *why = "The handle " + handle + " reads like one in use; please choose another.";
    return false;
  }
  return true;
}

SignupCheck check_signup(LogonDesk desk, std::string_view address, const std::string& handle, std::string* why) {
  // The throttle comes first, so a throttled address causes no storage lookups.
  const std::chrono::milliseconds wait = desk.signups.admit(address, SignupThrottle::Clock::now());
  if (wait.count() > 0) {
    // Rounds up to whole minutes: 61,000 ms gives 2.
    const long long minutes = std::max<long long>(1, (wait.count() + 59'999) / 60'000);
    *why = "Too many sign-ups from your address; please try again in " + std::to_string(minutes) +
           (minutes == 1 ? " minute." : " minutes.");
    return SignupCheck::throttled;
  }
  return handle_free(handle, why) ? SignupCheck::go : SignupCheck::not_free;
}

bool acceptable_password(const std::string& password, std::string* why) {
  // size() counts bytes, so a character encoded in several bytes counts more than once.
  if (password.size() >= kShortestPassword && password.size() <= kLongestPassword) return true;
  *why = "A password has 4 to 100 characters.";
  return false;
}

namespace {

// Stores ACCOUNT and gives it KEYS in one transaction: both or neither; an
// error when its handle reads like one in use (taken meanwhile).
Status store_new_account(const usracc& account, const std::vector<std::string>& keys) {
  return storage::run_in_transaction([&account, &keys] {
    const std::string handle(account.handle, strnlen(account.handle, HANDLE_SIZE));
    // The answer from handle_free() may be out of date once the hash is done. Searching again in
    // the transaction that inserts leaves no gap between check and insert.
    std::optional<std::string> lookalike;
    Status s = storage::find_lookalike(handle, &lookalike);
    if (s.ok() && lookalike.has_value()) s = Status::Error("the handle " + handle + " reads like " + *lookalike);
    if (s.ok()) s = storage::insert_account(account);
    if (s.ok() && !keys.empty()) s = storage::give_keys(handle, keys);
    return s;
  });
}

// Copies TEXT into the fixed field FIELD of SIZE bytes, keeping its last
// byte a terminator.
void put_field(char* field, size_t size, std::string_view text) {
  // No terminator is written: the last byte stays zero only because the account was
  // zero-initialised, so FIELD must start out cleared.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

void make_account(LogonDesk desk, const std::string& handle, const std::string& password,
                  std::function<void(const Status&)> done) {
  REQUIRES(!call_running());
  struct Making {
    usracc account{};
    std::vector<std::string> keys;
    Status hashed = Status::Ok();
  };
  // Shared by both jobs: the worker writes the hash and its status, and the loop reads them only
  // after the worker has posted the second job.
  auto making = std::make_shared<Making>();
  put_field(making->account.handle, sizeof making->account.handle, handle);
  put_field(making->account.class_name, sizeof making->account.class_name, desk.signup.class_name);
  making->account.credits = desk.signup.credits;
  making->account.days_left = static_cast<uint16_t>(desk.signup.days);
  making->keys = desk.signup.keys;
  desk.password_checks.run(
      [making, password, cost = desk.password_cost] {
        making->hashed = hash_password(password, &making->account, cost);
      },
      [desk, making, done = std::move(done)] {
        // Once the board has closed, nothing is stored and `done` is not called, so a caller must
        // not count on hearing back.
        if (!desk.open) return;
        // Taken meanwhile by another caller's sign-up or a handle change?
        done(making->hashed.ok() ? store_new_account(making->account, making->keys) : making->hashed);
      });
}

}  // namespace host::server
