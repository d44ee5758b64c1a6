// logon_desk.h -- INTERNAL. What a logon attempt and a sign-up use of the
// live board: its logon guard, its sign-up throttle, the workers that hash
// passwords away from the event loop, a hash of no password that stands in
// for the stored hash of a handle with no account, whether the board is
// still open, the cost of hashing a new account's password and what the
// account starts with.
//
// The board owns them and hands out a desk by value; a password check
// that comes back after the board has closed finds `open` false and is
// dropped.
#pragma once

#include <string>

#include "host/server/logon/logon_guard.h"
#include "host/server/logon/password_checks.h"
#include "host/server/logon/signup_terms.h"
#include "host/server/logon/signup_throttle.h"
#include "host/services/passwords.h"

namespace host::server {

struct LogonDesk {
  LogonGuard& guard;
  PasswordChecks& password_checks;
  const std::string& dummy_hash;  // as costly to check as an account's
  SignupThrottle& signups;
  const bool& open;           // between the board's start and its shutdown
  HashCost password_cost;     // for the passwords of new accounts
  const SignupTerms& signup;  // what a new account starts with
};

}  // namespace host::server
