// signup_rules.h -- INTERNAL. What a new user's handle and password must be,
// the same at the terminal and on the web page: a handle of the host's
// handle characters (isuidc), tidied by makhdl, of 3 to 29 characters and
// neither taken nor reserved nor like one that is; a password of 4 to 100 characters.  The account itself is
// made by make_account, the password stored only as a salted hash.
//
// The rules are checked in an order that tells nothing of other users until
// a sign-up could succeed: the handle's characters and length and the
// password first, then the sign-up throttle (signup_throttle.h), and only
// then whether the handle is free.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/base/status.h"
#include "host/server/logon/logon_desk.h"

namespace host::server {

// The handle TYPED makes under the host's rules of characters and length,
// or an empty string with *WHY set to a sentence for the new user.  Whether
// it is free is not looked at.
std::string new_handle_from(const std::string& typed, std::string* why);
// Whether HANDLE (from new_handle_from) is neither taken nor reserved and
// reads like no handle that is (handle_skeletons.h); if not, *WHY says so.
bool handle_free(const std::string& handle, std::string* why);
enum class SignupCheck { go, throttled, not_free };
// The last checks of a sign-up of HANDLE from ADDRESS whose handle and
// password keep the rules: the throttle counts it, then the handle must be
// free.  *WHY says why not.
SignupCheck check_signup(LogonDesk desk, std::string_view address, const std::string& handle, std::string* why);
// Whether PASSWORD may be a new user's password; if not, *WHY says why.
bool acceptable_password(const std::string& password, std::string* why);
// Stores a new account HANDLE with PASSWORD, hashed away from the loop
// (password_checks.h), and what DESK's sign-up terms give a new account
// (credits, days, keys, class), in one transaction; then DONE(status) on
// the loop: an error when the handle was taken meanwhile or the account
// cannot be stored (nothing is then stored).  DONE is dropped when the
// board has closed meanwhile.
// REQUIRES: no host call is running.
void make_account(LogonDesk desk, const std::string& handle, const std::string& password,
                  std::function<void(const Status&)> done);

}  // namespace host::server
