// setup_store.h -- storing what a stored-data line describes (setup_lines.h)
// in the host's account file, data files and message base.
//
// The scenario runner stores each line at `start` or in its place; the board
// stores its seed file's lines when it fills a new data directory.
// REQUIRES for every function: the host is open.
#pragma once

#include "host/base/status.h"
#include "host/services/passwords.h"
#include "host/setup/setup_lines.h"

namespace host::setup {

// Puts the class in the class table, replacing one of that name.
host::Status store_class(const ClassLine& given);

// What storing an account does when the handle has one already.
enum class ExistingAccount { replace, refuse };

// Stores the account with its password hashed at COST, and gives it its
// keys.  Returns an error when the host failed, or when an account of that
// handle exists and EXISTING is refuse.
host::Status store_account(const AccountLine& given, ExistingAccount existing,
                           host::HashCost cost = host::HashCost::standard);

// Adds the message to TO's mail.
host::Status store_mail(const MailLine& given);

// Each stores its record (keyed by its first handle), replacing one of that key.
host::Status store_last_change(const LastChangeLine& given);
host::Status store_alert(const AlertLine& given);
host::Status store_registry(const RegistryLine& given);

}  // namespace host::setup
