// passwords.h -- INTERNAL. Salted password hashes in account records.
//
// Passwords are kept only as yescrypt hashes (libcrypt) in the account
// record's host area; never in the clear and never in a log.  A copy of the
// record under another handle keeps a working password.
#pragma once

#include <string>
#include <string_view>

#include "host/api/host_services.h"
#include "host/base/status.h"

namespace host {

// How much work a hash costs.  Accounts of the board get the standard
// cost; the scenario runner, tests, fuzzers and benchmarks seed theirs at
// the least cost, so that their many logons check real hashes quickly.
enum class HashCost { standard, least };

// Hashes PASSWORD with a fresh salt into ACCOUNT's password field.
Status hash_password(std::string_view password, usracc* account, HashCost cost = HashCost::standard);
// True when PASSWORD matches ACCOUNT's hash.
bool verify_password(std::string_view password, const usracc& account);
// True when PASSWORD matches the hash STORED_TEXT (false for an empty one).  Uses
// nothing but its arguments: safe on any thread.
bool password_matches(std::string_view password, std::string_view stored_text);
// The password hash stored in ACCOUNT (empty when it has none).
std::string stored_hash(const usracc& account);

}  // namespace host
