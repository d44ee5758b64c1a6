// known_passwords.h -- the passwords of the accounts a scenario file
// seeded, so that a `logon` that gives no password logs on with the right
// one: the host checks every logon's password, scenarios' alike.
//
// A password is remembered by the hash it was stored under, which moves
// with the account record when a change renames it.
#pragma once

#include <string>
#include <string_view>

namespace scenario {

// Remembers PASSWORD for the account HANDLE as it is stored now.
// REQUIRES: the host is open and the account stored.
void remember_password(std::string_view handle, std::string password);
// The password of the stored account HANDLE, when it is one seeded; empty
// otherwise (the logon is then refused, as a wrong password would be).
std::string known_password(std::string_view handle);

}  // namespace scenario
