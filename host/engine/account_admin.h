// account_admin.h -- INTERNAL. The sysop's changes to one account (credits,
// days, keys, password), made as host calls for nobody, so that each is
// saved whole or not at all as every other call's changes are.
//
// The board holds an account in one of two places: the in-memory account
// of a user on line (also while he is leaving), which is written to the
// account file when he leaves; otherwise the account file, once a
// write-back of his that the journal still holds has been made.  A change
// is made to the account where it is held: to a user on line it takes
// effect at once, and is journaled with its call (write_back.h), so it
// survives a crash as every call's changes do.  Handles are matched as at
// logon: without regard to case.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host {

struct HeldAccount {
  usracc account{};
  int channel = -1;  // where he is on line; -1: away
};

// The account HANDLE as the board holds it now into *HELD: empty when there
// is no such account; an error when the database cannot answer.
// REQUIRES: no host call is running.
Status held_account(std::string_view handle, std::optional<HeldAccount>* held);

// Changes the account HANDLE where it is held, in one host call made for
// nobody.  EDIT is given the account and either changes it -- and may
// change stored things of his, such as his keys, in the same call -- and
// returns Ok, or returns an error having changed nothing.  For a user on
// line, a new password hash is written to the account file as well, since
// logons check the stored hash.  Returns EDIT's error, an error when there
// is no account HANDLE, or one when the call was undone (the console then
// says why).  REQUIRES: no host call is running.
Status edit_account(std::string_view handle, const std::function<Status(usracc&)>& edit);

}  // namespace host
